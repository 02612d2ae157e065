#pragma once

#include <optional>

#include <webkit2/webkit2.h>

#include <framework/url/url.h>

namespace trellis::app::detail {

// The addresses WebKit gives, parsed; nothing where there is none or it does not parse.

// The address of a request (of a navigation, of a download).
std::optional<url::Url> request_url(WebKitURIRequest* request);

// The address of the page a web view shows.
std::optional<url::Url> page_url(WebKitWebView* webview);

} // namespace trellis::app::detail
