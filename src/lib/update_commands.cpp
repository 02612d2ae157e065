#include <framework/updater/install.h>
#include <src/lib/resume_file.h>
#include <src/lib/update_commands.h>

namespace jyv {

std::optional<std::string> update_ready(PendingUpdate& pending) {
    return pending.version();
}

// The next start reopens this address when it is one of ours; the start decides, so nothing is tested
// here.
static void save_current_address(trellis::app::AppHandle const& app) {
    auto const path = resume_file(app);
    if (!path)
        return;
    auto const address = app.webview_url("main");
    if (!address)
        return;
    write_resume_file(*path, address->href());
}

std::string restart_to_update(trellis::app::AppHandle const& app, PendingUpdate& pending) {
    auto const failure =
        pending.with_lock([&](std::optional<DownloadedRelease>& held) -> std::optional<std::string> {
            if (!held)
                return no_pending_update_text;
            save_current_address(app);
            auto installed = trellis::updater::install(held->archive, held->release, app.config().identifier);
            if (!installed)
                return installed.error().message;
            held.reset();
            return std::nullopt;
        });
    if (failure)
        return *failure;
    // Only a program that could not be started comes back here; the new bundle is in place and starts
    // with the next launch.
    return app.restart().message;
}

} // namespace jyv
