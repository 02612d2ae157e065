#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace trellis::acl {

// One permission of a manifest: the commands it lets a page call or keeps it from calling, and the scope
// values a grant of it carries.
struct Permission {
    std::string identifier;                                    // equal to its key in the manifest
    std::optional<std::string> description;                    // for people reading the catalogue
    std::vector<std::string> allowed_commands;                 // bare command names, "remove_at"
    std::vector<std::string> denied_commands;                  // the same, refused even where allowed
    std::optional<std::vector<nlohmann::json>> allowed_scopes; // values handed to the command with a grant
    std::optional<std::vector<nlohmann::json>> denied_scopes;  // values the command must refuse
    std::optional<std::vector<std::string>> platforms;         // where it applies; absent means everywhere
    std::optional<std::uint64_t> version; // the manifest format version it was written for
};

// A named group of permissions. A member names a permission of the same manifest, or, written
// "<manifest key>:default", the default set of another manifest.
struct PermissionSet {
    std::string identifier;           // "default" for a manifest's default set
    std::string description;          // may be empty, never absent
    std::vector<std::string> members; // in stored order
};

// Everything one module, component or the application declares about its page commands.
struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;        // by identifier, byte order
    std::map<std::string, PermissionSet> permission_sets; // further sets besides the default one
    std::optional<nlohmann::json> global_scope_schema;    // the shape of the manifest's scope values
};

// Every manifest the application was built against, by key ("core:window", "opener"), in byte order.
using Catalogue = std::map<std::string, Manifest>;

} // namespace trellis::acl
