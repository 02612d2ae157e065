#pragma once

#include <filesystem>
#include <set>
#include <string_view>

namespace trellis::app {

// The longest text the web view appends to a destination's name for files of its own while it saves:
// it writes "<destination>.wkdownload" first, and GLib's replace keeps a backup of an earlier such file
// as "<destination>.wkdownload~". A name is saved only when that longer name fits its folder too.
inline constexpr std::string_view longest_download_work_suffix = ".wkdownload~";

// The destination a web view proposes for a download: `folder` joined with `suggested_name`; while
// that is an entry of the folder (a dangling symbolic link too) or the destination of a download in
// `in_progress`, "{stem} ({n}){extension}" with n counting from 1 and the name split at its first dot.
// An empty suggested name gives the folder alone, as it names no file.
std::filesystem::path propose_download_destination(std::filesystem::path const& folder,
                                                   std::string_view suggested_name,
                                                   std::set<std::filesystem::path> const& in_progress = {});

} // namespace trellis::app
