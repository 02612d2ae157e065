#include <framework/gtk/app_core.h>
#include <framework/gtk/menu_actions.h>

namespace trellis::app::detail {

static void show_about(AppCore const& core, GtkWindow* parent) {
    auto* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, core.context.config.product_name.c_str());
    gtk_about_dialog_set_version(about, core.context.package_info.version.to_string().c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

static bool has_state(GtkWidget* toplevel, GdkWindowState state) {
    auto* gdk_window = gtk_widget_get_window(toplevel);
    return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & state) != 0;
}

static void edit(Window const& window, char const* command) {
    webkit_web_view_execute_editing_command(window.webview, command);
}

void perform_menu_action(AppCore& core, Window& window, MenuAction action) {
    auto* toplevel = GTK_WINDOW(window.window);
    switch (action) {
    case MenuAction::About:
        return show_about(core, toplevel);
    case MenuAction::Hide:
        // Without an application-wide hide on this desktop, every window goes to the task bar.
        for (auto const& [label, each] : core.windows)
            gtk_window_iconify(GTK_WINDOW(each->window));
        return;
    case MenuAction::Quit:
        return core.request_exit(0);
    case MenuAction::CloseWindow:
        return gtk_window_close(toplevel);
    case MenuAction::Undo:
        return edit(window, WEBKIT_EDITING_COMMAND_UNDO);
    case MenuAction::Redo:
        return edit(window, WEBKIT_EDITING_COMMAND_REDO);
    case MenuAction::Cut:
        return edit(window, WEBKIT_EDITING_COMMAND_CUT);
    case MenuAction::Copy:
        return edit(window, WEBKIT_EDITING_COMMAND_COPY);
    case MenuAction::Paste:
        return edit(window, WEBKIT_EDITING_COMMAND_PASTE);
    case MenuAction::SelectAll:
        return edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case MenuAction::Fullscreen:
        if (has_state(window.window, GDK_WINDOW_STATE_FULLSCREEN))
            return gtk_window_unfullscreen(toplevel);
        return gtk_window_fullscreen(toplevel);
    case MenuAction::Minimize:
        return gtk_window_iconify(toplevel);
    case MenuAction::Maximize:
        if (gtk_window_is_maximized(toplevel))
            return gtk_window_unmaximize(toplevel);
        return gtk_window_maximize(toplevel);
    case MenuAction::Services:
    case MenuAction::HideOthers:
        // Shown disabled: nothing on this desktop corresponds to them.
        return;
    }
}

} // namespace trellis::app::detail
