#pragma once

#include <filesystem>

namespace trellis::app {

// The path of the program this process runs, as it was when first asked. The application asks at build
// time: an update may later swap the bundle, and the kernel's own link then follows the old files.
std::filesystem::path const& running_executable();

} // namespace trellis::app
