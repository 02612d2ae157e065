// A tiny application for the restart test: once its event loop is ready it restarts itself, from the
// thread that JYV_PROBE_RESTART_FROM names ("main", the default, or "thread"). When
// JYV_PROBE_NEXT_BUNDLE names a bundle, that bundle first takes the place of the one the probe runs
// from, as an installed update does. Run events are written on standard error; when the restart fails,
// so is "still running;", and the probe quits with status 7.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include <tests/support/test_context.h>

#include <framework/app/app.h>
#include <framework/app/running_executable.h>

namespace {

using namespace trellis::app;

// The old bundle goes, as the installation's clean-up removes it.
void take_the_place_of_the_bundle(std::filesystem::path const& next_bundle) {
    auto const bundle = running_executable().parent_path().parent_path().parent_path();
    auto const old_bundle = bundle.parent_path() / "old.app";
    std::filesystem::rename(bundle, old_bundle);
    std::filesystem::rename(next_bundle, bundle);
    std::filesystem::remove_all(old_bundle);
}

// A restart that comes back failed: the application still runs and can quit as usual, with status 7.
void go_on_after_a_failed_restart(AppHandle const& handle, trellis::Error const&) {
    std::fprintf(stderr, "still running;");
    handle.exit(7);
}

void on_run_event(AppHandle& handle, RunEvent event) {
    if (event == RunEvent::Exit) {
        std::fprintf(stderr, "exit;");
        return;
    }
    std::fprintf(stderr, "ready;");
    if (char const* next_bundle = std::getenv("JYV_PROBE_NEXT_BUNDLE"))
        take_the_place_of_the_bundle(next_bundle);
    char const* from = std::getenv("JYV_PROBE_RESTART_FROM");
    if (from != nullptr && std::string_view(from) == "thread")
        std::thread([handle] { go_on_after_a_failed_restart(handle, handle.restart()); }).detach();
    else
        go_on_after_a_failed_restart(handle, handle.restart());
}

} // namespace

int main() {
    auto app = Builder().build(test_context());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
        return 2;
    }
    app->run(on_run_event);
}
