#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <framework/app/app_handle.h>
#include <framework/core/result.h>
#include <framework/url/url.h>

namespace trellis::app {

// What a page asked of the window it wants opened.
// NOTE: WebKitGTK tells a page's window features only to a web view that was created for it, and the
// framework creates none, so there is nothing to report yet.
struct NewWindowFeatures {};

// The framework opens no second window for a page: a request is refused, and the handler decides what
// else happens with its address.
enum class NewWindowResponse { Deny };

// A download asks where to go; the handler may change `destination`.
struct DownloadRequested {
    url::Url url;
    std::filesystem::path destination;
};

struct DownloadFinished {
    url::Url url;
    std::optional<std::filesystem::path> path; // where the file was saved, when known
    bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

using NavigationHandler = std::function<bool(url::Url const&)>;
using NewWindowHandler = std::function<NewWindowResponse(url::Url const&, NewWindowFeatures const&)>;
using DocumentTitleHandler = std::function<void(WindowRef const&, std::string const&)>;
using DownloadHandler = std::function<bool(WindowRef const&, DownloadEvent&)>;

// A window size in logical points.
struct Size {
    double width = 0;
    double height = 0;

    bool operator==(Size const&) const = default;
};

// Everything a window with one web view is built from.
struct WebviewWindowSettings {
    std::string label;
    url::Url url;
    std::string title;
    Size inner_size;
    std::optional<Size> min_inner_size;
    std::vector<std::string> initialization_scripts; // main frame only, at document start
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DocumentTitleHandler on_document_title_changed;
    DownloadHandler on_download;
};

// Builds a window holding one web view of the same label, on the main thread.
class WebviewWindowBuilder {
public:
    WebviewWindowBuilder(AppHandle handle, std::string label, url::Url url);

    WebviewWindowBuilder& title(std::string title);
    // The size of the web view, not counting the menu bar and the window frame.
    WebviewWindowBuilder& inner_size(double width, double height);
    WebviewWindowBuilder& min_inner_size(double width, double height);
    WebviewWindowBuilder& initialization_script(std::string script);
    // Asked about every navigation of the main frame and of frames inside it whose address parses;
    // false cancels it. Navigations that turn into downloads are not asked about.
    WebviewWindowBuilder& on_navigation(NavigationHandler handler);
    // Asked once for every request of a page for a new window whose address parses.
    WebviewWindowBuilder& on_new_window(NewWindowHandler handler);
    WebviewWindowBuilder& on_document_title_changed(DocumentTitleHandler handler);
    // Asked when a download needs its destination (false cancels it) and told when it has finished.
    WebviewWindowBuilder& on_download(DownloadHandler handler);

    // Fails for a label that is invalid or already taken, or off the main thread.
    Result<WindowRef> build();

private:
    AppHandle m_handle;
    WebviewWindowSettings m_settings;
};

} // namespace trellis::app
