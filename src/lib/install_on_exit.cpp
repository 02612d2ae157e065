#include <framework/updater/install.h>
#include <src/lib/install_on_exit.h>
#include <src/lib/pending_update.h>

namespace jyv {

void install_on_exit(trellis::app::AppHandle& app, trellis::app::RunEvent event) {
    if (event != trellis::app::RunEvent::Exit)
        return;
    app.state<PendingUpdate>()->with_lock([&](std::optional<DownloadedRelease>& held) {
        // Taken out first: whatever the installation does, nothing stays pending.
        auto const taken = std::exchange(held, std::nullopt);
        if (taken)
            (void)trellis::updater::install(taken->archive, taken->release, app.config().identifier);
    });
}

} // namespace jyv
