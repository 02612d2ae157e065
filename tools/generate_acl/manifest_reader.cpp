#include <algorithm>

#include <tools/generate_acl/json_fields.h>
#include <tools/generate_acl/manifest_reader.h>

namespace generate_acl {

namespace {

using trellis::acl::Manifest;
using trellis::acl::Permission;

trellis::Result<std::optional<std::vector<nlohmann::json>>>
read_scopes(nlohmann::json const& object, std::string const& what, char const* name) {
    auto const member = object.find(name);
    if (member == object.end())
        return std::optional<std::vector<nlohmann::json>>{};
    if (!member->is_array())
        return trellis::Error{what + ": \"" + name + "\" must be a list of scope values"};
    return std::optional<std::vector<nlohmann::json>>{
        std::vector<nlohmann::json>(member->begin(), member->end())};
}

trellis::Result<Permission> read_extra_permission(std::string const& identifier, nlohmann::json const& object,
                                                  std::string const& what) {
    TRY_VOID(check_members(object, what,
                           {"allowed_commands", "denied_commands", "allowed_scopes", "denied_scopes"}));
    Permission permission;
    permission.identifier = identifier;
    permission.allowed_commands =
        TRY(read_text_list(object, what, "allowed_commands")).value_or(std::vector<std::string>{});
    permission.denied_commands =
        TRY(read_text_list(object, what, "denied_commands")).value_or(std::vector<std::string>{});
    permission.allowed_scopes = TRY(read_scopes(object, what, "allowed_scopes"));
    permission.denied_scopes = TRY(read_scopes(object, what, "denied_scopes"));
    return permission;
}

trellis::Result<void> add_permission(Manifest& manifest, Permission permission, std::string const& what) {
    auto const identifier = permission.identifier;
    if (!manifest.permissions.emplace(identifier, std::move(permission)).second)
        return trellis::Error{what + ": permission \"" + identifier + "\" is defined twice"};
    return {};
}

} // namespace

std::string command_permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier(prefix);
    identifier += '-';
    std::ranges::replace_copy(command, std::back_inserter(identifier), '_', '-');
    return identifier;
}

trellis::Result<KeyedManifest> read_manifest(nlohmann::json const& document) {
    TRY_VOID(check_members(document, "manifest", {"key", "commands", "extra_permissions", "default"}));
    KeyedManifest keyed;
    keyed.key = TRY(read_text(document, "manifest", "key"));
    auto const what = "manifest " + keyed.key;
    auto& manifest = keyed.manifest;

    auto const commands =
        TRY(read_text_list(document, what, "commands")).value_or(std::vector<std::string>{});
    for (auto const& command : commands) {
        Permission allow;
        allow.identifier = command_permission_identifier("allow", command);
        allow.allowed_commands = {command};
        TRY_VOID(add_permission(manifest, std::move(allow), what));
        Permission deny;
        deny.identifier = command_permission_identifier("deny", command);
        deny.denied_commands = {command};
        TRY_VOID(add_permission(manifest, std::move(deny), what));
    }

    if (auto const extra = document.find("extra_permissions"); extra != document.end()) {
        if (!extra->is_object())
            return trellis::Error{what + ": \"extra_permissions\" must map identifiers to permissions"};
        for (auto const& [identifier, object] : extra->items()) {
            if (identifier.empty())
                return trellis::Error{what + ": a permission needs an identifier"};
            TRY_VOID(add_permission(
                manifest, TRY(read_extra_permission(identifier, object, what + " " + identifier)), what));
        }
    }

    if (auto members = TRY(read_text_list(document, what, "default")))
        manifest.default_set = trellis::acl::PermissionSet{"default", "", std::move(*members)};
    return keyed;
}

} // namespace generate_acl
