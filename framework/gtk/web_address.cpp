#include <framework/gtk/web_address.h>

namespace trellis::app::detail {

static std::optional<url::Url> parse_uri(char const* uri) {
    if (uri == nullptr)
        return std::nullopt;
    auto parsed = url::Url::parse(uri);
    if (!parsed)
        return std::nullopt;
    return parsed.release_value();
}

std::optional<url::Url> request_url(WebKitURIRequest* request) {
    return parse_uri(request != nullptr ? webkit_uri_request_get_uri(request) : nullptr);
}

std::optional<url::Url> page_url(WebKitWebView* webview) {
    return parse_uri(webkit_web_view_get_uri(webview));
}

} // namespace trellis::app::detail
