#include <src/lib/download_handler.h>
#include <src/lib/download_name.h>

namespace jyv {

namespace {

// Every branch answers true: the handler never refuses a download.
struct EventVisitor {
    DownloadsFolder const& downloads_folder;
    ReservedDownloads& reserved;
    RevealItem const& reveal_item;

    bool operator()(trellis::app::DownloadRequested& requested) const {
        auto folder = downloads_folder();
        std::optional<std::filesystem::path> downloads;
        if (folder) {
            downloads = folder.release_value();
            make_download_folder(*downloads); // a new user's home may not have it yet
        }
        requested.destination =
            download_destination(downloads, requested.destination, requested.url, reserved);
        reserved.insert(requested.destination);
        return true;
    }

    bool operator()(trellis::app::DownloadFinished const& finished) const {
        if (!finished.path)
            return true;
        reserved.erase(*finished.path); // saved, or failed and cleaned up: the name is the disk's again
        if (finished.success)
            (void)reveal_item(*finished.path); // a moved or deleted file leaves nothing to show
        return true;
    }
};

} // namespace

bool handle_download_event(trellis::app::DownloadEvent& event, DownloadsFolder const& downloads_folder,
                           ReservedDownloads& reserved, RevealItem const& reveal_item) {
    return std::visit(EventVisitor{downloads_folder, reserved, reveal_item}, event);
}

bool handle_download(trellis::app::AppHandle const& app, ReservedDownloads& reserved,
                     trellis::app::WindowRef const&, trellis::app::DownloadEvent& event) {
    return handle_download_event(
        event, [&app] { return app.path().download_dir(); }, reserved);
}

} // namespace jyv
