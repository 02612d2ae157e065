#include <gtest/gtest.h>
#include <tools/generate_acl/capability_resolver.h>
#include <tools/generate_acl/manifest_reader.h>

namespace generate_acl {
namespace {

using nlohmann::json;

trellis::acl::Catalogue catalogue_of(std::vector<json> const& documents) {
    trellis::acl::Catalogue catalogue;
    for (auto const& document : documents) {
        auto keyed = read_manifest(document);
        EXPECT_TRUE(keyed.has_value()) << (keyed ? "" : keyed.error().message);
        if (keyed)
            catalogue.emplace(keyed->key, keyed->manifest);
    }
    return catalogue;
}

// A root manifest whose default set pulls in two module sets, as the framework's does.
std::vector<json> const framework_manifests = {
    json::parse(R"({"key": "__app-acl__", "commands": ["update_ready"]})"),
    json::parse(R"({"key": "core", "default": ["core:window:default", "core:menu:default"]})"),
    json::parse(R"({"key": "core:window", "commands": ["close", "title"], "default": ["allow-title"]})"),
    json::parse(R"({"key": "core:menu", "commands": ["new"], "default": ["allow-new"]})"),
    json::parse(R"({"key": "opener", "commands": ["open_url"],
                    "extra_permissions": {"allow-default-urls": {"allowed_scopes": [{"url": "https://*"}]}},
                    "default": ["allow-open-url", "allow-default-urls"]})"),
};

Capability capability(std::string identifier, std::vector<std::string> permissions,
                      std::optional<std::vector<std::string>> remote_urls = {}) {
    return Capability{std::move(identifier), {"main"}, {}, std::move(remote_urls), std::move(permissions)};
}

std::vector<std::string> keys_of(ResolvedTable const& table) {
    std::vector<std::string> keys;
    for (auto const& [key, entries] : table)
        keys.push_back(key);
    return keys;
}

TEST(ManifestReader, GivesEachCommandItsAllowAndDenyPair) {
    auto const keyed = read_manifest(json::parse(
        R"({"key": "core:menu", "commands": ["remove_at", "set_as_help_menu_for_nsapp"], "default": ["allow-remove-at"]})"));
    ASSERT_TRUE(keyed.has_value()) << keyed.error().message;
    auto const& permissions = keyed->manifest.permissions;

    std::vector<std::string> identifiers;
    for (auto const& [identifier, permission] : permissions) {
        EXPECT_EQ(permission.identifier, identifier);
        identifiers.push_back(identifier);
    }
    EXPECT_EQ(identifiers, (std::vector<std::string>{"allow-remove-at", "allow-set-as-help-menu-for-nsapp",
                                                     "deny-remove-at", "deny-set-as-help-menu-for-nsapp"}));
    EXPECT_EQ(permissions.at("allow-remove-at").allowed_commands, std::vector<std::string>{"remove_at"});
    EXPECT_TRUE(permissions.at("allow-remove-at").denied_commands.empty());
    EXPECT_TRUE(permissions.at("deny-remove-at").allowed_commands.empty());
    EXPECT_EQ(permissions.at("deny-remove-at").denied_commands, std::vector<std::string>{"remove_at"});
    EXPECT_FALSE(permissions.at("allow-remove-at").allowed_scopes.has_value());

    ASSERT_TRUE(keyed->manifest.default_set.has_value());
    EXPECT_EQ(keyed->manifest.default_set->identifier, "default");
    EXPECT_EQ(keyed->manifest.default_set->description, "");
    EXPECT_EQ(keyed->manifest.default_set->members, std::vector<std::string>{"allow-remove-at"});
}

TEST(ManifestReader, KeepsScopeValuesOfExtraPermissions) {
    auto const catalogue = catalogue_of(framework_manifests);
    auto const& urls = catalogue.at("opener").permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.allowed_commands.empty());
    EXPECT_TRUE(urls.denied_commands.empty());
    ASSERT_TRUE(urls.allowed_scopes.has_value());
    EXPECT_EQ(*urls.allowed_scopes, std::vector<json>{json::parse(R"({"url": "https://*"})")});
    EXPECT_FALSE(urls.denied_scopes.has_value());
}

struct BadManifest {
    char const* document;
    char const* error;
};

void PrintTo(BadManifest const& row, std::ostream* out) {
    *out << row.document;
}

class ManifestReaderRefuses : public testing::TestWithParam<BadManifest> {};

TEST_P(ManifestReaderRefuses, WithAMessageNamingTheFault) {
    auto const keyed = read_manifest(json::parse(GetParam().document));
    ASSERT_FALSE(keyed.has_value());
    EXPECT_EQ(keyed.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReaderRefuses,
    testing::Values(BadManifest{R"({"key": "m", "defualt": []})", "manifest: unknown member \"defualt\""},
                    BadManifest{R"({"commands": ["a"]})", "manifest: \"key\" must be a non-empty text"},
                    BadManifest{R"({"key": "m", "commands": ["a", "a"]})",
                                "manifest m: \"commands\" names \"a\" twice"},
                    BadManifest{R"({"key": "m", "commands": ["a", 1]})",
                                "manifest m: \"commands\" must hold non-empty texts only"},
                    BadManifest{R"({"key": "m", "commands": ["a"], "extra_permissions": {"allow-a": {}}})",
                                "manifest m: permission \"allow-a\" is defined twice"},
                    BadManifest{R"({"key": "m", "extra_permissions": {"x": {"allowed_scope": []}}})",
                                "manifest m x: unknown member \"allowed_scope\""}));

TEST(CapabilityReader, FillsPlaceholdersOfRemoteUrls) {
    auto const read = read_capability(
        json::parse(R"({"identifier": "service", "windows": ["main"], "permissions": ["allow-update-ready"],
                        "remote_urls": ["https://${host}", "https://${host}:${port}/x"]})"),
        Placeholders{{"host", "example.com"}, {"port", "8443"}});
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->remote_urls,
              (std::vector<std::string>{"https://example.com", "https://example.com:8443/x"}));
}

struct BadCapability {
    char const* document;
    char const* error;
};

void PrintTo(BadCapability const& row, std::ostream* out) {
    *out << row.document;
}

class CapabilityReaderRefuses : public testing::TestWithParam<BadCapability> {};

TEST_P(CapabilityReaderRefuses, WithAMessageNamingTheFault) {
    auto const read =
        read_capability(json::parse(GetParam().document), Placeholders{{"host", "example.com"}});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapabilityReaderRefuses,
    testing::Values(
        BadCapability{R"({"identifier": "c", "windows": ["main"], "remote_urls": ["https://${hots}"]})",
                      "capability c: unknown placeholder \"${hots}\""},
        BadCapability{R"({"identifier": "c", "windows": ["main"], "remote_urls": ["https://${host"]})",
                      "capability c: unterminated placeholder in \"https://${host\""},
        BadCapability{R"({"identifier": "c", "windows": ["main"], "remote_urls": []})",
                      "capability c: \"remote_urls\" is empty, so it would grant nothing"},
        BadCapability{R"({"identifier": "c", "permissions": ["allow-a"]})",
                      "capability c: names no window and no web view, so it would grant nothing"},
        BadCapability{R"({"identifier": "c", "windows": ["main"], "window": ["x"]})",
                      "capability: unknown member \"window\""}));

TEST(ResolveCapabilities, KeysCommandsByModuleAndExpandsNestedDefaultSets) {
    auto const catalogue = catalogue_of(framework_manifests);
    auto const tables = resolve_capabilities(
        catalogue, {capability("local", {"core:default", "allow-update-ready", "opener:allow-open-url"})});
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(keys_of(tables->allowed), (std::vector<std::string>{"plugin:menu|new", "plugin:opener|open_url",
                                                                  "plugin:window|title", "update_ready"}));
    EXPECT_TRUE(tables->denied.empty());
    for (auto const& [key, entries] : tables->allowed)
        EXPECT_EQ(entries, (std::vector<ResolvedEntry>{{std::nullopt, {"main"}, {}}})) << key;
}

TEST(ResolveCapabilities, ListsOwnOriginFirstThenRemotePatternsInOrderAndKeepsNoDuplicate) {
    auto const catalogue = catalogue_of(framework_manifests);
    auto const tables = resolve_capabilities(
        catalogue,
        {capability("local", {"allow-update-ready", "allow-update-ready"}),
         capability("service", {"allow-update-ready"}, std::vector<std::string>{"https://b", "https://a"})});
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(tables->allowed.at("update_ready"),
              (std::vector<ResolvedEntry>{
                  {std::nullopt, {"main"}, {}}, {"https://b", {"main"}, {}}, {"https://a", {"main"}, {}}}));
}

TEST(ResolveCapabilities, PutsDeniedCommandsInTheDeniedTable) {
    auto const catalogue = catalogue_of(framework_manifests);
    auto const tables = resolve_capabilities(
        catalogue, {capability("local", {"deny-update-ready", "core:window:deny-close"})});
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_TRUE(tables->allowed.empty());
    EXPECT_EQ(keys_of(tables->denied), (std::vector<std::string>{"plugin:window|close", "update_ready"}));
}

struct BadGrant {
    std::vector<std::string> permissions;
    char const* error;
};

void PrintTo(BadGrant const& row, std::ostream* out) {
    *out << testing::PrintToString(row.permissions);
}

class ResolveCapabilitiesRefuses : public testing::TestWithParam<BadGrant> {};

TEST_P(ResolveCapabilitiesRefuses, WithAMessageNamingTheReference) {
    auto const catalogue = catalogue_of(framework_manifests);
    auto const tables = resolve_capabilities(catalogue, {capability("c", GetParam().permissions)});
    ASSERT_FALSE(tables.has_value());
    EXPECT_EQ(tables.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveCapabilitiesRefuses,
    testing::Values(
        BadGrant{{"allow-title"},
                 "\"allow-title\": manifest \"__app-acl__\" has no permission \"allow-title\""},
        BadGrant{{"core:tray:default"}, "\"core:tray:default\": no manifest \"core:tray\""},
        BadGrant{{"__app-acl__:default"},
                 "\"__app-acl__:default\": manifest \"__app-acl__\" has no default set"},
        BadGrant{
            {"opener:allow-default-urls"},
            "capability c: \"allow-default-urls\" of manifest \"opener\" carries scope values, which this "
            "generator does not resolve"}));

TEST(CheckSets, RefusesAMemberThatNamesNothingAndASetThatNamesItself) {
    auto catalogue = catalogue_of(framework_manifests);
    EXPECT_TRUE(check_sets(catalogue).has_value());

    catalogue.at("core:menu").default_set->members.push_back("allow-popup");
    auto const missing = check_sets(catalogue);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message,
              "\"allow-popup\": manifest \"core:menu\" has no permission \"allow-popup\"");

    catalogue.at("core:menu").default_set->members = {"core:default"};
    auto const cycle = check_sets(catalogue);
    ASSERT_FALSE(cycle.has_value());
    EXPECT_EQ(cycle.error().message,
              "\"core:default\": permission sets nest too deep; do they name each other?");
}

} // namespace
} // namespace generate_acl
