#include <system_error>

#include <framework/app/download_destination.h>
#include <framework/gtk/app_core.h>
#include <framework/gtk/downloads.h>
#include <framework/gtk/web_address.h>

namespace trellis::app::detail {

namespace {

struct DownloadState {
    std::weak_ptr<AppCore> core;
    std::string window_label;    // the window that asked for it, once known
    std::optional<url::Url> url; // parsed once the download asks for its destination
    std::optional<std::filesystem::path> destination;
    bool failed = false;
    bool refused = false; // cancelled by the framework or the handler: nothing more is told
};

} // namespace

static void refuse(DownloadState& state, WebKitDownload* download) {
    state.refused = true;
    webkit_download_cancel(download);
}

static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
    auto& state = *static_cast<DownloadState*>(data);
    auto core = state.core.lock();
    if (!core)
        return FALSE;
    state.url = request_url(webkit_download_get_request(download));
    if (!state.url) {
        refuse(state, download);
        return TRUE;
    }
    auto* window = core->find_window(webkit_download_get_web_view(download));
    if (window == nullptr || !window->settings.on_download)
        return FALSE;
    state.window_label = window->settings.label;

    std::error_code error;
    auto folder = core->paths.download_dir();
    DownloadEvent event = DownloadRequested{
        *state.url, propose_download_destination(
                        folder ? folder.value() : std::filesystem::current_path(error),
                        suggested_name != nullptr ? suggested_name : "", core->download_destinations)};
    if (!window->settings.on_download(WindowRef(core, state.window_label), event)) {
        refuse(state, download);
        return TRUE;
    }
    auto const& destination = std::get<DownloadRequested>(event).destination;
    state.destination = destination;
    // The web view makes its files there only later: until then the name is not proposed again. Its
    // allow-overwrite stays off, so whatever else appears there first makes the download fail rather
    // than be replaced.
    core->download_destinations.insert(destination);
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

static void on_failed(WebKitDownload*, GError*, gpointer data) {
    static_cast<DownloadState*>(data)->failed = true;
}

static void on_finished(WebKitDownload* download, gpointer data) {
    auto& state = *static_cast<DownloadState*>(data);
    auto core = state.core.lock();
    if (!core || state.refused)
        return;
    if (state.destination)
        core->download_destinations.erase(*state.destination);
    if (!state.url)
        state.url = request_url(webkit_download_get_request(download));
    auto* window = state.window_label.empty() ? core->find_window(webkit_download_get_web_view(download))
                                              : core->find_window(state.window_label);
    if (!state.url || window == nullptr || !window->settings.on_download)
        return;
    DownloadEvent event = DownloadFinished{*state.url, state.destination, !state.failed};
    window->settings.on_download(WindowRef(core, window->settings.label), event);
}

static void delete_state(gpointer data) {
    delete static_cast<DownloadState*>(data);
}

void track_download(std::weak_ptr<AppCore> core, WebKitDownload* download) {
    auto* state = new DownloadState{};
    state->core = std::move(core);
    // The state lives as long as the download object, which outlives all three signals.
    g_object_set_data_full(G_OBJECT(download), "trellis-download", state, delete_state);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

} // namespace trellis::app::detail
