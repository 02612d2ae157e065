#include <algorithm>
#include <numeric>
#include <set>

#include <gtest/gtest.h>
#include <tools/generate_acl/generated_authority.h>

#include <framework/acl/decision.h>
#include <framework/acl/messages.h>

namespace trellis::acl {
namespace {

std::string const main_host = JYV_MAIN_HOST;
std::string const agent_host = JYV_AGENT_HOST;
std::string const partner_host = JYV_PARTNER_HOST;

Authority const& authority() {
    static Authority const generated = [] {
        auto made = make_generated_authority();
        if (!made)
            ADD_FAILURE() << made.error().message;
        return made ? std::move(made).value() : Authority(Tables{});
    }();
    return generated;
}

Tables const& tables() {
    return authority().tables();
}

// "allow-" or "deny-" and the command with "_" written as "-".
std::string pair_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier = std::string(prefix) + "-";
    std::ranges::replace_copy(command, std::back_inserter(identifier), '_', '-');
    return identifier;
}

TEST(GeneratedCatalogue, HoldsTheThirteenManifestsInByteOrder) {
    std::vector<std::string> keys;
    for (auto const& [key, manifest] : tables().manifests)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                              "core:menu", "core:path", "core:resources", "core:tray",
                                              "core:webview", "core:window", "opener", "updater"}));
}

struct ManifestCounts {
    char const* key;
    std::size_t permissions;
    std::size_t commands;
    std::optional<std::size_t> default_members;
};

TEST(GeneratedCatalogue, HasTheStatedCountsPerManifestAnd349PermissionsInAll) {
    ManifestCounts const expected[] = {
        {"__app-acl__", 4, 2, std::nullopt},
        {"core", 0, 0, 9},
        {"core:app", 32, 16, 8},
        {"core:event", 8, 4, 4},
        {"core:image", 10, 5, 5},
        {"core:menu", 44, 22, 22},
        {"core:path", 16, 8, 8},
        {"core:resources", 2, 1, 1},
        {"core:tray", 24, 12, 12},
        {"core:webview", 36, 18, 4},
        {"core:window", 158, 79, 28},
        {"opener", 7, 3, 3},
        {"updater", 8, 4, 4},
    };
    std::size_t total = 0;
    for (auto const& row : expected) {
        auto const& manifest = tables().manifests.at(row.key);
        std::set<std::string> commands;
        for (auto const& [identifier, permission] : manifest.permissions) {
            commands.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
            commands.insert(permission.denied_commands.begin(), permission.denied_commands.end());
        }
        EXPECT_EQ(manifest.permissions.size(), row.permissions) << row.key;
        EXPECT_EQ(commands.size(), row.commands) << row.key;
        EXPECT_EQ(manifest.default_set ? std::optional(manifest.default_set->members.size()) : std::nullopt,
                  row.default_members)
            << row.key;
        EXPECT_TRUE(manifest.permission_sets.empty()) << row.key;
        EXPECT_FALSE(manifest.global_scope_schema.has_value()) << row.key;
        total += manifest.permissions.size();
    }
    EXPECT_EQ(total, 349u);
}

TEST(GeneratedCatalogue, EveryCommandHasExactlyItsAllowAndDenyPair) {
    for (auto const& [key, manifest] : tables().manifests) {
        for (auto const& [identifier, permission] : manifest.permissions) {
            EXPECT_EQ(permission.identifier, identifier);
            EXPECT_FALSE(permission.description || permission.platforms || permission.version) << identifier;
            if (key == "opener" && identifier == "allow-default-urls")
                continue;
            EXPECT_FALSE(permission.allowed_scopes || permission.denied_scopes) << key << " " << identifier;
            auto const& commands = permission.allowed_commands.empty() ? permission.denied_commands
                                                                       : permission.allowed_commands;
            ASSERT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), 1u)
                << key << " " << identifier;
            auto const prefix = permission.allowed_commands.empty() ? "deny" : "allow";
            EXPECT_EQ(identifier, pair_identifier(prefix, commands.front())) << key;
            auto const partner =
                pair_identifier(permission.allowed_commands.empty() ? "allow" : "deny", commands.front());
            EXPECT_TRUE(manifest.permissions.contains(partner)) << key << " lacks " << partner;
        }
    }
    // Identifiers are unique per manifest only.
    EXPECT_TRUE(tables().manifests.at("core:menu").permissions.contains("allow-new"));
    EXPECT_TRUE(tables().manifests.at("core:tray").permissions.contains("allow-new"));
    EXPECT_TRUE(tables().manifests.at("core:app").permissions.contains("allow-trellis-version"));
}

TEST(GeneratedCatalogue, TheOpenersDefaultUrlsCarryTheirFourScopes) {
    auto const& urls = tables().manifests.at("opener").permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.allowed_commands.empty());
    EXPECT_TRUE(urls.denied_commands.empty());
    ASSERT_TRUE(urls.allowed_scopes.has_value());
    EXPECT_EQ(*urls.allowed_scopes,
              (std::vector<nlohmann::json>{
                  {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
    EXPECT_FALSE(urls.denied_scopes.has_value());
}

TEST(GeneratedCatalogue, DefaultSetsAreNamedDefaultWithEmptyDescriptions) {
    for (auto const& [key, manifest] : tables().manifests) {
        if (!manifest.default_set)
            continue;
        EXPECT_EQ(manifest.default_set->identifier, "default") << key;
        EXPECT_EQ(manifest.default_set->description, "") << key;
    }
    EXPECT_EQ(tables().manifests.at("core").default_set->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(tables().manifests.at("opener").default_set->members,
              (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

// The commands each module's default set lets own pages call, in command order.
struct ModuleCommands {
    char const* module;
    std::vector<std::string> commands;
};

std::vector<ModuleCommands> const granted_module_commands = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "trellis_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

std::vector<std::string> table_keys() {
    std::vector<std::string> keys;
    for (auto const& [key, entries] : tables().allowed)
        keys.push_back(key);
    return keys;
}

TEST(GeneratedAccessTable, HoldsThe94KeysInOrder) {
    std::vector<std::string> expected;
    for (auto const& [module, commands] : granted_module_commands) {
        for (auto const& command : commands)
            expected.push_back("plugin:" + std::string(module) + "|" + command);
    }
    EXPECT_EQ(expected.size(), 92u);
    expected.push_back("restart_to_update");
    expected.push_back("update_ready");
    EXPECT_EQ(table_keys(), expected);
}

TEST(GeneratedAccessTable, ModuleCommandsAreOwnOriginOnlyAndPageCommandsAlsoTheThreeServices) {
    AccessEntry const own{OwnOrigin{}, {"main"}, {}, std::nullopt};
    for (auto const& [key, entries] : tables().allowed) {
        if (key.starts_with("plugin:")) {
            EXPECT_EQ(entries, std::vector<AccessEntry>{own}) << key;
            continue;
        }
        ASSERT_EQ(entries.size(), 4u) << key;
        EXPECT_EQ(entries[0], own) << key;
        std::string const hosts[] = {main_host, agent_host, partner_host};
        for (std::size_t i = 0; i < 3; ++i) {
            auto const* pattern = std::get_if<RemoteUrlPattern>(&entries[i + 1].context);
            ASSERT_NE(pattern, nullptr) << key;
            EXPECT_EQ(pattern->text(), "https://" + hosts[i]) << key;
            EXPECT_EQ(entries[i + 1].windows, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(entries[i + 1].webviews.empty()) << key;
            EXPECT_FALSE(entries[i + 1].scope.has_value()) << key;
        }
    }
    EXPECT_TRUE(tables().denied.empty());
    EXPECT_TRUE(tables().command_scopes.empty());
    EXPECT_TRUE(tables().global_scopes.empty());
    EXPECT_TRUE(authority().checks_application_commands());
}

TEST(GeneratedAccessTable, ModuleCommandsAreExactlyThoseOfTheNineModuleDefaultSets) {
    auto const& catalogue = tables().manifests;
    std::size_t members = 0;
    std::set<std::string> allowed;
    for (auto const& set_reference : catalogue.at("core").default_set->members) {
        auto const manifest_key = set_reference.substr(0, set_reference.rfind(':'));
        auto const& manifest = catalogue.at(manifest_key);
        members += manifest.default_set->members.size();
        for (auto const& member : manifest.default_set->members) {
            for (auto const& command : manifest.permissions.at(member).allowed_commands)
                allowed.insert("plugin:" + manifest_key.substr(5) + "|" + command);
        }
    }
    EXPECT_EQ(members, 92u); // 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28

    std::set<std::string> module_keys;
    for (auto const& key : table_keys()) {
        if (key.starts_with("plugin:"))
            module_keys.insert(key);
    }
    EXPECT_EQ(allowed, module_keys);
}

// The decision as the bridge will make it, with this application's tables and frontend address.
struct CallCase {
    std::string page;
    std::string window;
    std::string command;
    std::vector<std::string> granted; // "own" or the pattern text of each granting entry; empty: refused
};

void PrintTo(CallCase const& row, std::ostream* out) {
    *out << row.command << " from " << row.page << " in window " << row.window;
}

std::string describe(PageContext const& context) {
    if (auto const* pattern = std::get_if<RemoteUrlPattern>(&context))
        return pattern->text();
    return "own";
}

class GeneratedDecision : public testing::TestWithParam<CallCase> {};

TEST_P(GeneratedDecision, GrantsOrRefusesAsTheTablesSay) {
    auto const& row = GetParam();
    auto const frontend = url::Url::parse("https://" + main_host + "/");
    ASSERT_TRUE(frontend.has_value());
    auto const page = url::Url::parse(row.page);
    ASSERT_TRUE(page.has_value()) << row.page;

    auto const decision = decide_call(authority(), *frontend, {row.command, row.window, "main", *page});
    if (row.granted.empty()) {
        ASSERT_FALSE(decision.has_value());
        EXPECT_EQ(decision.error().message, "Command " + row.command + " not allowed by ACL");
        return;
    }
    ASSERT_TRUE(decision.has_value()) << decision.error().message;
    std::vector<std::string> granted;
    for (auto const& entry : decision->entries)
        granted.push_back(describe(entry.context));
    EXPECT_EQ(granted, row.granted);
}

std::vector<CallCase> call_cases() {
    auto const M = "https://" + main_host;
    auto const A = "https://" + agent_host;
    auto const P = "https://" + partner_host;
    std::string upper_main = main_host;
    std::ranges::transform(upper_main, upper_main.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::string> const own = {"own"};
    std::vector<std::string> const refused;

    std::vector<CallCase> cases = {
        // Own pages: any path, query and fragment, with or without the default port.
        {M + "/dashboard", "main", "plugin:window|title", own},
        {M, "main", "update_ready", own},
        {M + ":443/x?y=1#z", "main", "update_ready", own},
        {M + ":443/x?y=1#z", "main", "plugin:window|title", own},
        {M + "/a/b?q#f", "main", "restart_to_update", own},
        {M + "/", "main", "plugin:app|trellis_version", own},
        {"https://user:pw@" + main_host + "/", "main", "plugin:path|join", own},
        {"https://" + upper_main + "/", "main", "update_ready", own},
        // Passes the check; the bridge then finds no tray module.
        {M + "/", "main", "plugin:tray|new", own},
        // The agent and partner portals reach the two page commands and nothing else.
        {A + "/portal", "main", "update_ready", {A}},
        {A + "/portal?x=1#y", "main", "restart_to_update", {A}},
        {"https://user:pw@" + agent_host + ":443/", "main", "update_ready", {A}},
        {P + "/", "main", "update_ready", {P}},
        {P + ":443/deep/path", "main", "restart_to_update", {P}},
        {A + "/", "main", "plugin:window|title", refused},
        {P + "/", "main", "plugin:app|version", refused},
        {P + "/", "main", "plugin:tray|new", refused},
        // Not the service's https origins.
        {"http://" + main_host + "/", "main", "update_ready", refused},
        {"http://" + main_host + "/", "main", "plugin:window|title", refused},
        {"http://" + agent_host + "/", "main", "update_ready", refused},
        {"http://" + partner_host + "/", "main", "restart_to_update", refused},
        {M + ":8443/", "main", "update_ready", refused},
        {M + ":8443/", "main", "plugin:window|title", refused},
        {A + ":8443/", "main", "update_ready", refused},
        {"https://sub." + main_host + "/", "main", "update_ready", refused},
        {"https://sub." + agent_host + "/", "main", "update_ready", refused},
        {"https://" + main_host + "./", "main", "update_ready", refused},
        {"https://" + partner_host + "./", "main", "update_ready", refused},
        {"https://example.com/", "main", "update_ready", refused},
        // Command texts compare byte for byte.
        {M + "/", "main", "Update_ready", refused},
        {M + "/", "main", "UPDATE_READY", refused},
        {A + "/", "main", "update_ready ", refused},
        {M + "/", "main", "plugin:Window|title", refused},
        {M + "/", "main", "plugin:window|title|", refused},
        // Commands outside the core default set, and application commands nobody declared.
        {M + "/", "main", "plugin:window|set_title", refused},
        {M + "/", "main", "plugin:window|close", refused},
        {M + "/", "main", "plugin:webview|print", refused},
        {M + "/", "main", "plugin:app|exit", refused},
        {M + "/", "main", "check_for_update", refused},
        {M + "/", "main", "", refused},
        // Only the window labelled "main".
        {M + "/", "settings", "update_ready", refused},
        {M + "/", "Main", "plugin:window|title", refused},
        {M + "/", "main2", "update_ready", refused},
        {A + "/", "", "update_ready", refused},
    };
    // No page reaches the opener or the updater.
    for (auto const& page : {M + "/", A + "/", P + "/"}) {
        for (auto const* command :
             {"plugin:opener|open_url", "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir",
              "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
              "plugin:updater|install"})
            cases.push_back({page, "main", command, refused});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratedDecision, testing::ValuesIn(call_cases()));

TEST(GeneratedDecision, NamesWhereAGrantedCallGoes) {
    auto const frontend = url::Url::parse("https://" + main_host + "/");
    auto const own_page = url::Url::parse("https://" + main_host + "/dashboard");
    auto const agent_page = url::Url::parse("https://" + agent_host + "/");
    ASSERT_TRUE(frontend && own_page && agent_page);

    auto const tray = decide_call(authority(), *frontend, {"plugin:tray|new", "main", "main", *own_page});
    ASSERT_TRUE(tray.has_value()) << tray.error().message;
    ASSERT_EQ(tray->target, CommandTarget(PluginCommand{"tray", "new"}));
    EXPECT_EQ(plugin_not_found(std::get<PluginCommand>(tray->target).module), "plugin tray not found");

    auto const ready = decide_call(authority(), *frontend, {"update_ready", "main", "main", *agent_page});
    ASSERT_TRUE(ready.has_value()) << ready.error().message;
    EXPECT_EQ(ready->target, CommandTarget(ApplicationCommand{"update_ready"}));
}

} // namespace
} // namespace trellis::acl
