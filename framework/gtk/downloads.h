#pragma once

#include <memory>

#include <webkit2/webkit2.h>

namespace trellis::app::detail {

struct AppCore;

// Follows one download from its start to its end and tells the download handler of the window it
// belongs to: once for its destination, once when it has finished.
void track_download(std::weak_ptr<AppCore> core, WebKitDownload* download);

} // namespace trellis::app::detail
