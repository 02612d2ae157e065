#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>
#include <framework/semver/semver.h>
#include <framework/url/url.h>

namespace trellis::updater {

// Where a release archive lies and the base64 text of its minisign signature file.
struct ArchiveLocation {
    url::Url url;
    std::string signature;
};

// The archive chosen for this build: the "platforms" key it came from, none for the top-level one.
struct ArchiveChoice {
    std::optional<std::string> platform_key;
    ArchiveLocation archive;
};

// The release manifest the update server answers, checked as it is read.
struct Manifest {
    semver::Version version;             // "version", else "name"; leading "v"s dropped
    std::optional<std::string> notes;    // "notes"
    std::optional<std::string> pub_date; // "pub_date", RFC 3339
    std::optional<std::map<std::string, ArchiveLocation>> platforms; // "platforms", by target key
    std::optional<ArchiveLocation> top_level; // "url" and "signature", only without "platforms"

    static Result<Manifest> parse(nlohmann::json const& json);

    // The first of `keys` present in "platforms"; without "platforms", the top-level archive.
    Result<ArchiveChoice> choose_archive(std::span<std::string const> keys) const;
};

} // namespace trellis::updater
