/* The startup benchmark's baseline: one WebKitGTK window loading one address, echoing titles that
 * begin with "GATE:" on standard output, as the shell does. Usage: bare_webview <address> */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_title(WebKitWebView* view, GParamSpec* property, gpointer data) {
    (void)property;
    (void)data;
    char const* title = webkit_web_view_get_title(view);
    if (title != NULL && strncmp(title, "GATE:", 5) == 0) {
        printf("%s\n", title);
        fflush(stdout);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <address>\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    /* Loading first, as the shell does: shown first, WebKit sometimes keeps no frame buffers for the
     * page, and its memory then reads 16 MiB lower than in every other run. */
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
