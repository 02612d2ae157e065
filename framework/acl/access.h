#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/acl/manifest.h>
#include <framework/acl/remote_url_pattern.h>

namespace trellis::acl {

// The application's own pages: those on the frontend address's scheme, host and port.
struct OwnOrigin {
    bool operator==(OwnOrigin const&) const = default;
};

// Which pages a grant covers.
using PageContext = std::variant<OwnOrigin, RemoteUrlPattern>;

// One grant of one command to one kind of page.
struct AccessEntry {
    PageContext context;
    std::vector<std::string> windows;   // wildcard patterns for the calling window's label
    std::vector<std::string> webviews;  // wildcard patterns for the calling web view's label
    std::optional<std::uint64_t> scope; // key into the command-scope table, handed to the command

    bool operator==(AccessEntry const&) const = default;
};

// Command key ("plugin:window|title", or an application command's bare name) to its entries, in byte order
// of the keys. The transparent comparator lets a call look its command text up without copying it.
using AccessTable = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

// The scope values a grant carries to its command.
struct ResolvedScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

using CommandScopes = std::map<std::uint64_t, ResolvedScope>;
using GlobalScopes = std::map<std::string, ResolvedScope>; // by manifest key

// Whether application commands from own-origin pages go through the tables too. Commands of modules always
// do, and so does every command from a remote page.
enum class CheckApplicationCommands { No, Yes };

// Everything the authority decides from, as the build resolved it from the manifests and capabilities.
struct Tables {
    Catalogue manifests;
    AccessTable allowed;
    AccessTable denied; // a matching context here refuses the command, whatever the labels
    CommandScopes command_scopes;
    GlobalScopes global_scopes;
    CheckApplicationCommands application_commands = CheckApplicationCommands::Yes;
};

} // namespace trellis::acl
