#include <framework/gtk/app_core.h>
#include <framework/gtk/downloads.h>
#include <framework/gtk/web_context.h>

namespace trellis::app::detail {

static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    track_download(*static_cast<std::weak_ptr<AppCore>*>(data), download);
}

static void delete_core_reference(gpointer data, GClosure*) {
    delete static_cast<std::weak_ptr<AppCore>*>(data);
}

Result<WebKitWebContext*> create_web_context(std::shared_ptr<AppCore> const& core) {
    // WebKit's own persistent website data store: pages keep their sign-in between starts, and the
    // application data folder stays the application's.
    auto* context = webkit_web_context_new();
    if (context == nullptr)
        return Error{"failed to create the web view runtime"};
    g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started),
                          new std::weak_ptr<AppCore>(core), delete_core_reference, GConnectFlags{});
    return context;
}

} // namespace trellis::app::detail
