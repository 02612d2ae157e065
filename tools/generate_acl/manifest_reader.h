#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <framework/acl/manifest.h>
#include <framework/core/result.h>

namespace generate_acl {

struct KeyedManifest {
    std::string key;
    trellis::acl::Manifest manifest;
};

// Reads one manifest data file. Each listed command C gets the pair "allow-C" (allows C) and "deny-C"
// (denies C), with "_" written as "-"; "extra_permissions" adds permissions outside that rule; "default"
// lists the default set's members in stored order.
trellis::Result<KeyedManifest> read_manifest(nlohmann::json const& document);

// The identifier of a command's allow or deny permission: "remove_at" gives "allow-remove-at".
std::string command_permission_identifier(std::string_view prefix, std::string_view command);

} // namespace generate_acl
