#include <framework/acl/decision.h>
#include <framework/acl/messages.h>

namespace trellis::acl {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

} // namespace

bool is_own_origin(url::Url const& page_address, url::Url const& frontend_address) {
    // The parser leaves the port null for the scheme's default, so ":443" and no port compare equal.
    return page_address.scheme() == frontend_address.scheme() &&
           page_address.host() == frontend_address.host() && page_address.port() == frontend_address.port();
}

CommandTarget parse_command_target(std::string_view command) {
    if (!command.starts_with(plugin_prefix))
        return ApplicationCommand{std::string(command)};
    auto const rest = command.substr(plugin_prefix.size());
    auto const separator = rest.find('|');
    if (separator == std::string_view::npos)
        return PluginCommand{std::string(rest), {}};
    auto const name = rest.substr(separator + 1);
    return PluginCommand{std::string(rest.substr(0, separator)), std::string(name.substr(0, name.find('|')))};
}

Result<Grant> decide_call(Authority const& authority, url::Url const& frontend_address, Call const& call) {
    bool const own_page = is_own_origin(call.page_address, frontend_address);
    bool const checked =
        call.command.starts_with(plugin_prefix) || !own_page || authority.checks_application_commands();

    std::vector<AccessEntry> entries;
    if (checked) {
        CallingPage const page =
            own_page ? CallingPage{OwnPage{}} : CallingPage{RemotePage{&call.page_address}};
        auto granting = authority.resolve_access(call.command, call.window_label, call.webview_label, page);
        if (!granting)
            return Error{command_not_allowed(call.command)};
        entries = std::move(*granting);
    }
    return Grant{std::move(entries), parse_command_target(call.command)};
}

} // namespace trellis::acl
