#pragma once

#include <string>

#include <framework/app/app_handle.h>
#include <framework/core/result.h>
#include <framework/semver/semver.h>

namespace jyv {

// Tells the service's pages that they run inside the shell, and which version.
std::string page_script(trellis::semver::Version const& version);

// The setup handler: opens the main window on the start address with the page script and the four
// page handlers. A window that cannot be built is returned as the error.
trellis::Result<void> setup_shell(trellis::app::AppHandle& app);

} // namespace jyv
