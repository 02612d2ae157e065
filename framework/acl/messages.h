#pragma once

#include <string>
#include <string_view>

namespace trellis::acl {

// The texts a page receives when its call goes no further, as the bridge sends them.

// The tables refused the call; `command` is the whole command text the page sent.
std::string command_not_allowed(std::string_view command);

// The call passed the check but names a module nobody registered.
std::string plugin_not_found(std::string_view module);

// Neither the module nor the application's router knows the command.
std::string command_not_found(std::string_view command);

} // namespace trellis::acl
