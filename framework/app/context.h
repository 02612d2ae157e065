#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/semver/semver.h>
#include <framework/url/url.h>

namespace trellis::acl {
class Authority;
}

namespace trellis::app {

// The build addresses: where development pages come from, and the address whose origin is the
// application's own.
struct BuildConfig {
    url::Url dev_url;
    url::Url frontend_url;
};

struct BundleConfig {
    bool active = false;
    std::vector<std::string> icon; // bundle icon files, relative to the configuration file's folder
};

// The compiled-in configuration, read-only once the application is built.
struct Config {
    std::string product_name;
    std::string version; // as written in the configuration; PackageInfo holds it parsed
    std::string identifier;
    BuildConfig build;
    BundleConfig bundle;
    std::map<std::string, nlohmann::json> plugins; // component name -> that component's settings
};

struct PackageInfo {
    std::string name;
    semver::Version version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// A picture as raw 8-bit RGBA rows. The bytes are not owned: they are constant data of the program.
struct Icon {
    std::span<std::uint8_t const> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Files the framework could serve to its web views from inside the program.
struct AssetTable {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    std::vector<std::string> csp_hashes;
};

// Everything the build fixed, handed whole to Builder::build.
struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Icon> app_icon;
    Icon default_window_icon;
    std::shared_ptr<acl::Authority const> authority; // decides every page command
    std::unique_ptr<AssetTable> assets;
};

} // namespace trellis::app
