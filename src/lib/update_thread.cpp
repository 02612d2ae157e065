#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <framework/updater/component.h>
#include <src/lib/pending_update.h>
#include <src/lib/update_thread.h>

namespace jyv {

bool prepare_update(trellis::app::AppHandle const& app) {
    auto updater = trellis::updater::updater_for(app);
    if (!updater)
        return false;
    auto release = updater->check();
    if (!release || !release->has_value())
        return false;
    auto archive = updater->download(**release, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!archive)
        return false;
    app.state<PendingUpdate>()->store({std::move(**release), archive.release_value()});
    return true;
}

void repeat_until_stored(std::function<bool()> const& cycle,
                         std::function<void(std::chrono::seconds)> const& sleep) {
    while (!cycle())
        sleep(update_check_interval);
}

void update_thread(trellis::app::AppHandle app) {
    repeat_until_stored([&] { return prepare_update(app); },
                        [](std::chrono::seconds interval) { std::this_thread::sleep_for(interval); });
}

void start_update_thread(trellis::app::AppHandle app) {
    try {
        std::thread(update_thread, std::move(app)).detach();
    } catch (std::system_error const& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::exit(101);
    }
}

} // namespace jyv
