#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <framework/acl/access.h>
#include <framework/acl/authority.h>
#include <framework/core/result.h>
#include <framework/url/url.h>

namespace trellis::acl {

// One page command as it reaches the bridge.
struct Call {
    std::string_view command; // the whole command text the page sent
    std::string_view window_label;
    std::string_view webview_label;
    url::Url const& page_address; // where the call came from
};

// A command of a module: "plugin:window|title" names module "window", command "title".
struct PluginCommand {
    std::string module;
    std::string command;

    bool operator==(PluginCommand const&) const = default;
};

// A command of the application's own router, by its whole text.
struct ApplicationCommand {
    std::string name;

    bool operator==(ApplicationCommand const&) const = default;
};

using CommandTarget = std::variant<PluginCommand, ApplicationCommand>;

// A call the tables let through: the grants that cover it, handed to the command, and where it goes.
struct Grant {
    std::vector<AccessEntry> entries; // empty only for an application command that was not checked
    CommandTarget target;
};

// Whether a page is one of the application's own: the same scheme, host and port as the frontend address,
// whatever its path, query, fragment or user information.
bool is_own_origin(url::Url const& page_address, url::Url const& frontend_address);

// Where a command text goes. After "plugin:", the module runs up to the first "|" and the command up to a
// further "|" or the end; any other text is an application command.
CommandTarget parse_command_target(std::string_view command);

// Decides one call against the tables: the grant, or the refusal text the page receives. Commands of
// modules are always checked; application commands from own pages only when the tables say so.
Result<Grant> decide_call(Authority const& authority, url::Url const& frontend_address, Call const& call);

} // namespace trellis::acl
