#pragma once

#include <filesystem>
#include <string_view>

#include <framework/core/result.h>
#include <framework/semver/semver.h>

namespace trellis::updater {

// Fails unless the unpacked release at `bundle` is an application bundle that a restart can start:
// Contents/Info.plist names under CFBundleExecutable a regular file in Contents/MacOS with its owner's
// execute bit, and under CFBundleIdentifier `identifier`, the running application's.
Result<void> check_new_bundle(std::filesystem::path const& bundle, std::string_view identifier);

// Fails unless `version` is newer than the version that the installed bundle's Contents/Info.plist names
// (CFBundleShortVersionString, else CFBundleVersion), which another instance or the user may have
// raised since this program started. A bundle that names no version that parses does not hold the
// installation up: the release was found newer than the running program already.
Result<void> check_newer_than_installed(std::filesystem::path const& bundle, semver::Version const& version);

} // namespace trellis::updater
