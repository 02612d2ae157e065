#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include <framework/core/result.h>
#include <framework/updater/bundle_swap.h>
#include <framework/updater/release.h>

namespace trellis::updater {

// Checks the archive's signature against the release, then replaces the release's application bundle
// with the one in the archive. Touches nothing on disk when the signature check fails. Blocks the caller,
// the administrator's password prompt included.
Result<void> install(std::span<std::uint8_t const> archive, Release const& release);

// Replaces the application bundle at `bundle` with the one in the archive (no signature check): unpacks it
// into a work folder on the bundle's device and swaps it in (see replace_bundle). When that fails and the
// old bundle is no longer in place, it is kept as "<name> (previous version)[.<extension>]" beside the
// bundle or in the home folder, else in its work folder; the error then says where.
Result<void> install_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& bundle,
                            SwapSteps& steps = system_swap_steps());

} // namespace trellis::updater
