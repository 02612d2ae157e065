#include <framework/app/label.h>
#include <framework/app/webview_window.h>

namespace trellis::app {

namespace detail {
// The backend's part: creates the window on the main thread and starts loading its address.
Result<WindowRef> create_webview_window(std::shared_ptr<AppCore> const& core, WebviewWindowSettings settings);
} // namespace detail

WebviewWindowBuilder::WebviewWindowBuilder(AppHandle handle, std::string label, url::Url url)
    : m_handle(std::move(handle)), m_settings{.label = std::move(label),
                                              .url = std::move(url),
                                              .title = {},
                                              .inner_size = {800, 600},
                                              .min_inner_size = std::nullopt,
                                              .initialization_scripts = {},
                                              .on_navigation = {},
                                              .on_new_window = {},
                                              .on_document_title_changed = {},
                                              .on_download = {}} {}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
    m_settings.title = std::move(title);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
    m_settings.inner_size = Size{width, height};
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
    m_settings.min_inner_size = Size{width, height};
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
    m_settings.initialization_scripts.push_back(std::move(script));
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHandler handler) {
    m_settings.on_navigation = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHandler handler) {
    m_settings.on_new_window = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_document_title_changed(DocumentTitleHandler handler) {
    m_settings.on_document_title_changed = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_download(DownloadHandler handler) {
    m_settings.on_download = std::move(handler);
    return *this;
}

Result<WindowRef> WebviewWindowBuilder::build() {
    if (!is_valid_label(m_settings.label))
        return Error{"Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`, got \"" +
                     m_settings.label + "\""};
    return detail::create_webview_window(m_handle.core(), std::move(m_settings));
}

} // namespace trellis::app
