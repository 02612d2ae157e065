#include <csignal>

#include <glib-unix.h>

#include <framework/gtk/app_core.h>
#include <framework/gtk/quit_signals.h>

namespace trellis::app::detail {

static gboolean on_quit_signal(gpointer data) {
    static_cast<AppCore*>(data)->request_exit(0);
    // Kept: with no source left GLib restores the default action, and a second signal, sent while the
    // exit handler still installs an update, would then end the process in the middle of it.
    return G_SOURCE_CONTINUE;
}

void quit_on_signals(AppCore& core) {
    for (int const signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal, on_quit_signal, &core);
}

} // namespace trellis::app::detail
