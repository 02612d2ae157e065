#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <framework/url/url.h>

namespace trellis::updater {

// A newer release that the update server announced, with everything needed to verify and install it.
struct Release {
    std::string version;                 // formatted semantic version, never with a leading "v"
    std::string current_version;         // the running application's version
    std::optional<std::string> notes;
    std::optional<std::string> pub_date; // RFC 3339 text as the manifest gave it
    std::string target;                  // the platforms key that was used, e.g. "darwin-x86_64-app"
    url::Url download_url;
    std::string signature;               // base64 of a minisign signature file
    nlohmann::json raw_json;             // the manifest as received
    std::string pubkey;                  // base64 of the minisign public-key file it is checked against
    std::filesystem::path bundle_path;   // the application bundle ("/opt/JYV.app") to replace
};

} // namespace trellis::updater
