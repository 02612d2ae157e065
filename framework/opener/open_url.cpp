#include <string>
#include <string_view>

#include <glib.h>
#include <sys/wait.h>

#include <framework/opener/gio_handles.h>
#include <framework/opener/launcher.h>
#include <framework/opener/opener.h>

namespace trellis::opener {

namespace {

// What the child watch holds until the launcher has ended.
struct RunningLauncher {
    std::string program;
    detail::Ended ended;
};

Result<void> exit_result(std::string const& program, int wait_status) {
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
        return {};
    if (WIFSIGNALED(wait_status))
        return Error{program + " ended by signal " + std::to_string(WTERMSIG(wait_status))};
    return Error{program + " exited with status " + std::to_string(WEXITSTATUS(wait_status))};
}

void on_launcher_ended(GPid pid, gint wait_status, gpointer data) {
    g_spawn_close_pid(pid);
    auto const& running = *static_cast<RunningLauncher*>(data);
    if (running.ended)
        running.ended(exit_result(running.program, wait_status));
}

} // namespace

Result<void> detail::start_opener(std::filesystem::path const& launcher, std::string_view address,
                                  Ended ended) {
    // The argument is handed over as a C string: an embedded NUL would silently cut the address.
    if (address.find('\0') != std::string_view::npos)
        return Error{"the address contains a NUL byte"};

    std::string program = launcher.string();
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};
    auto const flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    GPid child = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &child, &error))
        return Error{"cannot start " + program + ": " + take_message(error)};

    g_child_watch_add_full(G_PRIORITY_DEFAULT, child, on_launcher_ended,
                           new RunningLauncher{std::move(program), std::move(ended)},
                           [](gpointer data) { delete static_cast<RunningLauncher*>(data); });
    return {};
}

Result<void> open_url(std::string_view address) {
    return detail::start_opener(detail::default_launcher, address);
}

} // namespace trellis::opener
