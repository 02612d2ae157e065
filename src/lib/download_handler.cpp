#include <src/lib/download_handler.h>
#include <src/lib/download_name.h>

namespace jyv {

namespace {

// Every branch answers true: the handler never refuses a download.
struct EventVisitor {
    DownloadsFolder const& downloads_folder;
    RevealItem const& reveal_item;

    bool operator()(trellis::app::DownloadRequested& requested) const {
        auto folder = downloads_folder();
        std::optional<std::filesystem::path> downloads;
        if (folder)
            downloads = folder.release_value();
        requested.destination = download_destination(downloads, requested.destination, requested.url);
        return true;
    }

    bool operator()(trellis::app::DownloadFinished const& finished) const {
        if (finished.success && finished.path)
            (void)reveal_item(*finished.path); // a moved or deleted file leaves nothing to show
        return true;
    }
};

} // namespace

bool handle_download_event(trellis::app::DownloadEvent& event, DownloadsFolder const& downloads_folder,
                           RevealItem const& reveal_item) {
    return std::visit(EventVisitor{downloads_folder, reveal_item}, event);
}

bool handle_download(trellis::app::AppHandle const& app, trellis::app::WindowRef const&,
                     trellis::app::DownloadEvent& event) {
    return handle_download_event(event, [&app] { return app.path().download_dir(); });
}

} // namespace jyv
