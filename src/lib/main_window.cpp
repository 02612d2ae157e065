#include <memory>

#include <framework/app/webview_window.h>
#include <src/lib/download_handler.h>
#include <src/lib/main_window.h>
#include <src/lib/page_policies.h>
#include <src/lib/resume_file.h>
#include <src/lib/start_address.h>
#include <src/lib/update_thread.h>

namespace jyv {

std::string page_script(trellis::semver::Version const& version) {
    // A semantic version holds only letters, digits, ".", "-" and "+": nothing to escape.
    return "window.__ZOLV_DESKTOP__='" + version.to_string() + "';";
}

trellis::Result<void> setup_shell(trellis::app::AppHandle& app) {
    auto update_app = app;
    auto const start_url = start_url_from(resume_file(app));
    auto download_app = app;
    auto window = trellis::app::WebviewWindowBuilder(app, "main", start_url)
                      .title("JYV")
                      .inner_size(1440, 900)
                      .min_inner_size(960, 600)
                      .initialization_script(page_script(app.package_info().version))
                      .on_navigation([](auto const& address) { return allow_navigation(address); })
                      .on_new_window([](auto const& address, auto const& features) {
                          return handle_new_window(address, features);
                      })
                      .on_document_title_changed(
                          [](auto const& window, auto const& title) { handle_title_change(window, title); })
                      .on_download([download_app, reserved = std::make_shared<ReservedDownloads>()](
                                       auto const& window, auto& event) {
                          return handle_download(download_app, *reserved, window, event);
                      })
                      .build();
    if (!window)
        return window.release_error();
    start_update_thread(std::move(update_app));
    return {};
}

} // namespace jyv
