#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <framework/core/result.h>
#include <framework/semver/semver.h>
#include <framework/updater/bundle_swap.h>
#include <framework/updater/release.h>

namespace trellis::updater {

// What a new bundle must be to replace the installed one.
struct NewBundleRules {
    std::string identifier;  // the running application's CFBundleIdentifier
    semver::Version version; // the release's, which must be newer than the installed bundle's
};

// Checks the archive's signature against the release, then replaces the release's application bundle
// with the one in the archive, when that is the application `identifier` names (the running one) and
// newer than the bundle on disk. Touches nothing on disk when the signature check fails. Blocks the
// caller, the administrator's password prompt included.
Result<void> install(std::span<std::uint8_t const> archive, Release const& release,
                     std::string_view identifier);

// Replaces the application bundle at `bundle` with the one in the archive (no signature check): unpacks
// it into a work folder, checks it against `rules` and swaps it in (see replace_bundle). The work folder
// lies on the bundle's device; when none can be made there because the user may not write beside the
// bundle, it lies in the temporary folder and the administrator step brings the new bundle over. When
// the replacement fails and the old bundle is no longer in place, it is kept as
// "<name> (previous version)[.<extension>]" beside the bundle or in the home folder, else where it
// waited; the error then says where.
Result<void> install_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& bundle,
                            NewBundleRules const& rules, SwapSteps& steps = system_swap_steps());

} // namespace trellis::updater
