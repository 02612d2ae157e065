#pragma once

#include <cstdint>
#include <span>

#include <framework/core/result.h>
#include <framework/updater/release.h>

namespace trellis::updater {

// Checks the archive bytes against the release's signature text with the release's verification key,
// then that the version named in the signed trusted comment, if any, is the announced one. Runs before
// anything of the archive is trusted: after the download and again before the installation.
Result<void> verify_signature(std::span<std::uint8_t const> data, Release const& release);

} // namespace trellis::updater
