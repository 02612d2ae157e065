#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <unistd.h>

#include <framework/app/webview_window.h>
#include <framework/core/result.h>
#include <framework/opener/opener.h>
#include <framework/url/url.h>

namespace jyv {

// How an address reaches the system's default handler. The shell always uses the opener's open_url;
// the parameter lets tests put a recorder in its place.
using OpenUrl = std::function<trellis::Result<void>(std::string_view address)>;

// Hands http, https and mailto addresses, as they serialise, to the system's default handler without
// waiting for it; any other scheme does nothing. A failure to launch is dropped without a trace.
void open_external(trellis::url::Url const& address, OpenUrl const& open_url = trellis::opener::open_url);

// The window's navigation handler: navigations stay on the service's own https hosts; any other
// address goes to open_external and its navigation is cancelled.
bool allow_navigation(trellis::url::Url const& address, OpenUrl const& open_url = trellis::opener::open_url);

// The window's new-window handler: no page ever gets a second window; its address goes to
// open_external, whatever its host.
trellis::app::NewWindowResponse handle_new_window(trellis::url::Url const& address,
                                                  trellis::app::NewWindowFeatures const& features,
                                                  OpenUrl const& open_url = trellis::opener::open_url);

// The window's title handler: a title that starts with "GATE:" is written whole, with a line feed, to
// `output` at once, so a process watching the shell sees it. A failed write is dropped, and a reader
// that has gone away does not end the shell: the write's SIGPIPE is taken back.
void handle_title_change(trellis::app::WindowRef const& window, std::string const& title,
                         int output = STDOUT_FILENO);

} // namespace jyv
