#pragma once

#include <filesystem>
#include <string_view>

namespace trellis::app {

// The destination a web view proposes for a download: `folder` joined with `suggested_name`; while
// something exists there, "{stem} ({n}){extension}" with n counting from 1 and the name split at its
// first dot. An empty suggested name gives the folder alone, as it names no file.
std::filesystem::path propose_download_destination(std::filesystem::path const& folder,
                                                   std::string_view suggested_name);

} // namespace trellis::app
