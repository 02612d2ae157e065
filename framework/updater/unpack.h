#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include <framework/core/result.h>

namespace trellis::updater {

// Writes the application bundle held in a gzip-compressed tar archive into `folder`, an existing empty
// folder; an archive that is not gzip-compressed is refused before anything is written. The first component
// of every entry's path, the archive's top folder whatever its name, is dropped; files, folders and symbolic
// links keep the read, write and execute bits of their headers.
//
// Entries that could put anything outside `folder` are refused and fail the whole unpacking: an absolute
// path, a ".." component, a path through a symbolic link, a hard link, a device, FIFO or socket, and a
// symbolic link whose target is absolute or may lead outside. The error then names the entry and the
// reason. `folder` may hold part of the archive after any failure; the caller deletes it.
Result<void> unpack_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& folder);

} // namespace trellis::updater
