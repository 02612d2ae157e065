#include <framework/acl/messages.h>

namespace trellis::acl {

namespace {

std::string between(std::string_view before, std::string_view name, std::string_view after) {
    std::string text;
    text.reserve(before.size() + name.size() + after.size());
    text.append(before).append(name).append(after);
    return text;
}

} // namespace

std::string command_not_allowed(std::string_view command) {
    return between("Command ", command, " not allowed by ACL");
}

std::string plugin_not_found(std::string_view module) {
    return between("plugin ", module, " not found");
}

std::string command_not_found(std::string_view command) {
    return between("Command ", command, " not found");
}

} // namespace trellis::acl
