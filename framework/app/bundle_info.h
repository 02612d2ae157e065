#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <framework/core/result.h>

namespace trellis::app {

// What an application bundle's Contents/Info.plist says about it. A key that is missing, is not text or
// is empty text is unset.
struct BundleInfo {
    std::optional<std::string> executable;    // CFBundleExecutable: the program's file name in Contents/MacOS
    std::optional<std::string> identifier;    // CFBundleIdentifier
    std::optional<std::string> short_version; // CFBundleShortVersionString: the version users see
    std::optional<std::string> version;       // CFBundleVersion: the build's version
};

// Reads an Info.plist, XML or binary. Fails, with why but not the path, when the file cannot be read or
// holds no dictionary.
Result<BundleInfo> read_bundle_info(std::filesystem::path const& info_plist);

} // namespace trellis::app
