#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include <framework/core/result.h>

namespace trellis::app::detail {

struct AppCore;

// The one web view runtime of the process, with the application's downloads wired to the download
// handlers of its windows.
Result<WebKitWebContext*> create_web_context(std::shared_ptr<AppCore> const& core);

} // namespace trellis::app::detail
