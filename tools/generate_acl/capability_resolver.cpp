#include <algorithm>

#include <tools/generate_acl/capability_resolver.h>
#include <tools/generate_acl/json_fields.h>

namespace generate_acl {

namespace {

using trellis::acl::Catalogue;
using trellis::acl::Permission;

// Sets only nest through the root manifest's default set, so a deeper chain can only be a cycle.
constexpr int maximum_set_depth = 8;

struct GrantedPermission {
    std::string manifest_key;
    Permission const* permission;
};

// A reference "<manifest key>:<identifier>" names another manifest; a bare identifier names `home`.
trellis::Result<void> expand(Catalogue const& catalogue, std::string_view reference, std::string_view home,
                             int depth, std::vector<GrantedPermission>& granted) {
    auto const colon = reference.rfind(':');
    auto const manifest_key = colon == std::string_view::npos ? home : reference.substr(0, colon);
    auto const identifier = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
    auto const what = "\"" + std::string(reference) + "\"";

    auto const manifest = catalogue.find(std::string(manifest_key));
    if (manifest == catalogue.end())
        return trellis::Error{what + ": no manifest \"" + std::string(manifest_key) + "\""};

    if (identifier == "default") {
        if (!manifest->second.default_set)
            return trellis::Error{what + ": manifest \"" + manifest->first + "\" has no default set"};
        if (depth == maximum_set_depth)
            return trellis::Error{what + ": permission sets nest too deep; do they name each other?"};
        for (auto const& member : manifest->second.default_set->members)
            TRY_VOID(expand(catalogue, member, manifest->first, depth + 1, granted));
        return {};
    }

    auto const permission = manifest->second.permissions.find(std::string(identifier));
    if (permission == manifest->second.permissions.end())
        return trellis::Error{what + ": manifest \"" + manifest->first + "\" has no permission \"" +
                              std::string(identifier) + "\""};
    granted.push_back({manifest->first, &permission->second});
    return {};
}

void add_entries(ResolvedTable& table, std::string_view manifest_key,
                 std::vector<std::string> const& commands, std::vector<ResolvedEntry> const& entries) {
    for (auto const& command : commands) {
        auto& list = table[command_key(manifest_key, command)];
        for (auto const& entry : entries) {
            if (std::ranges::find(list, entry) == list.end())
                list.push_back(entry);
        }
    }
}

std::vector<ResolvedEntry> capability_entries(Capability const& capability) {
    if (!capability.remote_urls)
        return {ResolvedEntry{std::nullopt, capability.windows, capability.webviews}};
    std::vector<ResolvedEntry> entries;
    for (auto const& url : *capability.remote_urls)
        entries.push_back(ResolvedEntry{url, capability.windows, capability.webviews});
    return entries;
}

} // namespace

trellis::Result<Capability> read_capability(nlohmann::json const& document,
                                            Placeholders const& placeholders) {
    TRY_VOID(check_members(document, "capability",
                           {"identifier", "windows", "webviews", "remote_urls", "permissions"}));
    Capability capability;
    capability.identifier = TRY(read_text(document, "capability", "identifier"));
    auto const what = "capability " + capability.identifier;
    capability.windows = TRY(read_text_list(document, what, "windows")).value_or(std::vector<std::string>{});
    capability.webviews =
        TRY(read_text_list(document, what, "webviews")).value_or(std::vector<std::string>{});
    if (capability.windows.empty() && capability.webviews.empty())
        return trellis::Error{what + ": names no window and no web view, so it would grant nothing"};
    capability.permissions =
        TRY(read_text_list(document, what, "permissions")).value_or(std::vector<std::string>{});
    if (auto urls = TRY(read_text_list(document, what, "remote_urls"))) {
        if (urls->empty())
            return trellis::Error{what + ": \"remote_urls\" is empty, so it would grant nothing"};
        for (auto& url : *urls) {
            auto filled = generator_support::fill_placeholders(url, placeholders);
            if (!filled)
                return trellis::Error{what + ": " + filled.error().message};
            url = filled.release_value();
        }
        capability.remote_urls = std::move(urls);
    }
    return capability;
}

std::string command_key(std::string_view manifest_key, std::string_view command) {
    if (manifest_key == application_manifest_key)
        return std::string(command);
    auto module = manifest_key;
    if (module.starts_with("core:"))
        module.remove_prefix(5);
    std::string key = "plugin:";
    key.append(module).append("|").append(command);
    return key;
}

trellis::Result<void> check_sets(Catalogue const& catalogue) {
    for (auto const& [key, manifest] : catalogue) {
        std::vector<GrantedPermission> ignored;
        if (manifest.default_set)
            TRY_VOID(expand(catalogue, "default", key, 0, ignored));
    }
    return {};
}

trellis::Result<ResolvedTables> resolve_capabilities(Catalogue const& catalogue,
                                                     std::vector<Capability> const& capabilities) {
    ResolvedTables tables;
    for (auto const& capability : capabilities) {
        std::vector<GrantedPermission> granted;
        for (auto const& reference : capability.permissions)
            TRY_VOID(expand(catalogue, reference, application_manifest_key, 0, granted));

        auto const entries = capability_entries(capability);
        for (auto const& [manifest_key, permission] : granted) {
            // Scope values are not resolved into the scope tables here; granting them would drop them
            // silently.
            if (permission->allowed_scopes || permission->denied_scopes)
                return trellis::Error{"capability " + capability.identifier + ": \"" +
                                      permission->identifier + "\" of manifest \"" + manifest_key +
                                      "\" carries scope values, which this generator does not resolve"};
            add_entries(tables.allowed, manifest_key, permission->allowed_commands, entries);
            add_entries(tables.denied, manifest_key, permission->denied_commands, entries);
        }
    }
    return tables;
}

} // namespace generate_acl
