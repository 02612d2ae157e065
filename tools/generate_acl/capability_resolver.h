#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tools/generator_support/data_files.h>

#include <framework/acl/manifest.h>
#include <framework/core/result.h>

namespace generate_acl {

// The manifest whose commands are the application's own; a capability names its permissions bare.
inline constexpr std::string_view application_manifest_key = "__app-acl__";

// Which windows' pages may use which permissions. Without remote URLs it covers the own origin.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::optional<std::vector<std::string>> remote_urls;
    std::vector<std::string> permissions; // "core:default", "allow-update-ready", "opener:allow-open-url"
};

// Values for the "${name}" placeholders of remote URLs, set by the build ("main_host").
using generator_support::Placeholders;

// Reads one capability data file and fills in its remote URLs' placeholders; an unknown one is an error.
trellis::Result<Capability> read_capability(nlohmann::json const& document, Placeholders const& placeholders);

// One grant of a command, as the generated code will build it: the own origin when `remote_url` is empty.
struct ResolvedEntry {
    std::optional<std::string> remote_url;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;

    bool operator==(ResolvedEntry const&) const = default;
};

using ResolvedTable = std::map<std::string, std::vector<ResolvedEntry>>;

struct ResolvedTables {
    ResolvedTable allowed;
    ResolvedTable denied;
};

// The key a page calls a command by: "plugin:<module>|<command>", the module being the manifest key
// without "core:"; an application command goes by its bare name.
std::string command_key(std::string_view manifest_key, std::string_view command);

// Checks that every member of every set names something the catalogue holds.
trellis::Result<void> check_sets(trellis::acl::Catalogue const& catalogue);

// Resolves the capabilities, in order, into the tables. Each command a granted permission allows (or
// denies) gets one entry per kind of page the capability covers; a command granted twice to the same
// pages keeps one entry.
trellis::Result<ResolvedTables> resolve_capabilities(trellis::acl::Catalogue const& catalogue,
                                                     std::vector<Capability> const& capabilities);

} // namespace generate_acl
