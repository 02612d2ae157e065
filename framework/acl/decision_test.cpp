#include <gtest/gtest.h>

#include <framework/acl/decision.h>
#include <framework/acl/messages.h>

namespace trellis::acl {

void PrintTo(PluginCommand const& target, std::ostream* out) {
    *out << "module " << target.module << " command " << target.command;
}

void PrintTo(ApplicationCommand const& target, std::ostream* out) {
    *out << "application command " << target.name;
}

namespace {

url::Url parse(char const* text) {
    auto address = url::Url::parse(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address.release_value();
}

RemoteUrlPattern remote(char const* text) {
    auto pattern = RemoteUrlPattern::compile(text);
    EXPECT_TRUE(pattern.has_value()) << text;
    return pattern.release_value();
}

AccessEntry own_entry(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    return AccessEntry{OwnOrigin{}, std::move(windows), std::move(webviews), std::nullopt};
}

AccessEntry remote_entry(char const* pattern, std::vector<std::string> windows) {
    return AccessEntry{remote(pattern), std::move(windows), {}, std::nullopt};
}

url::Url const& frontend() {
    static url::Url const address = parse("https://example.com/");
    return address;
}

Result<Grant> decide(Authority const& authority, std::string_view command, char const* page,
                     std::string_view window = "main", std::string_view webview = "main") {
    auto const address = parse(page);
    return decide_call(authority, frontend(), {command, window, webview, address});
}

void expect_refused(Result<Grant> const& decision, std::string_view command) {
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().message, command_not_allowed(command));
}

TEST(Messages, NameWhatTheBridgeCouldNotRun) {
    EXPECT_EQ(command_not_allowed("plugin:window|title"), "Command plugin:window|title not allowed by ACL");
    EXPECT_EQ(plugin_not_found("tray"), "plugin tray not found");
    EXPECT_EQ(command_not_found("update_readyy"), "Command update_readyy not found");
}

struct TargetCase {
    char const* command;
    CommandTarget target;
};

void PrintTo(TargetCase const& row, std::ostream* out) {
    *out << row.command;
}

class ParseCommandTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(ParseCommandTarget, SplitsModuleAndCommand) {
    EXPECT_EQ(parse_command_target(GetParam().command), GetParam().target) << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandTarget,
    testing::Values(TargetCase{"plugin:window|title", PluginCommand{"window", "title"}},
                    TargetCase{"plugin:tray|new", PluginCommand{"tray", "new"}},
                    // Only the text up to a further "|" names the command.
                    TargetCase{"plugin:window|title|extra", PluginCommand{"window", "title"}},
                    TargetCase{"plugin:window", PluginCommand{"window", ""}},
                    TargetCase{"plugin:|x", PluginCommand{"", "x"}},
                    TargetCase{"update_ready", ApplicationCommand{"update_ready"}},
                    // The prefix is matched byte for byte.
                    TargetCase{"Plugin:window|title", ApplicationCommand{"Plugin:window|title"}},
                    TargetCase{"plugin_window|title", ApplicationCommand{"plugin_window|title"}}));

struct OriginCase {
    char const* frontend;
    char const* page;
    bool own;
};

void PrintTo(OriginCase const& row, std::ostream* out) {
    *out << row.page << " with frontend " << row.frontend;
}

class IsOwnOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(IsOwnOrigin, ComparesSchemeHostAndPortOnly) {
    auto const& row = GetParam();
    EXPECT_EQ(is_own_origin(parse(row.page), parse(row.frontend)), row.own)
        << row.page << " / " << row.frontend;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsOwnOrigin,
    testing::Values(OriginCase{"https://example.com/", "https://example.com/a?b#c", true},
                    OriginCase{"https://example.com/", "https://u:p@example.com:443/", true},
                    OriginCase{"https://example.com/", "http://example.com/", false},
                    OriginCase{"https://example.com/", "https://example.com:444/", false},
                    OriginCase{"https://example.com/", "https://sub.example.com/", false},
                    OriginCase{"http://localhost:17000/", "http://localhost:17000/x", true},
                    OriginCase{"http://localhost:17000/", "http://localhost/", false},
                    OriginCase{"http://localhost:17000/", "http://127.0.0.1:17000/", false}));

// Grants "x" to own pages and to one remote site, in windows named like "main*".
Tables small_tables() {
    Tables tables;
    tables.allowed["x"] = {own_entry({"main*"}), remote_entry("https://remote.test", {"main*"}),
                           remote_entry("https://other.test", {"main*"})};
    tables.allowed["plugin:m|c"] = {own_entry({"main"}, {"side-*"})};
    return tables;
}

TEST(DecideCall, GrantsOnlyTheEntriesThatCoverThePageInTableOrder) {
    Authority const authority(small_tables());

    auto const own = decide(authority, "x", "https://example.com/page");
    ASSERT_TRUE(own.has_value()) << own.error().message;
    EXPECT_EQ(own->entries, std::vector<AccessEntry>{own_entry({"main*"})});
    EXPECT_EQ(own->target, CommandTarget(ApplicationCommand{"x"}));

    auto const remote_page = decide(authority, "x", "https://other.test/page", "main-2");
    ASSERT_TRUE(remote_page.has_value()) << remote_page.error().message;
    EXPECT_EQ(remote_page->entries, std::vector<AccessEntry>{remote_entry("https://other.test", {"main*"})});

    expect_refused(decide(authority, "x", "https://unknown.test/"), "x");
    expect_refused(decide(authority, "x", "https://example.com/", "side"), "x");
    expect_refused(decide(authority, "y", "https://example.com/"), "y");
}

TEST(DecideCall, LetsAWebViewPatternGrantWhereTheWindowPatternDoesNot) {
    Authority const authority(small_tables());
    auto const by_webview = decide(authority, "plugin:m|c", "https://example.com/", "other", "side-panel");
    ASSERT_TRUE(by_webview.has_value()) << by_webview.error().message;
    EXPECT_EQ(by_webview->target, CommandTarget(PluginCommand{"m", "c"}));
    expect_refused(decide(authority, "plugin:m|c", "https://example.com/", "other", "main"), "plugin:m|c");
}

TEST(DecideCall, TheDeniedTableRefusesWhateverTheLabels) {
    auto tables = small_tables();
    // The deny entry names a window no call comes from: labels play no part in refusing.
    tables.denied["x"] = {own_entry({"nobody"})};
    Authority const authority(std::move(tables));

    expect_refused(decide(authority, "x", "https://example.com/", "main"), "x");
    expect_refused(decide(authority, "x", "https://example.com/", "nobody", "nobody"), "x");
    // The deny entry covers own pages only; the remote grant still stands.
    auto const remote_page = decide(authority, "x", "https://remote.test/");
    EXPECT_TRUE(remote_page.has_value());
}

TEST(DecideCall, WithTheFlagClearApplicationCommandsFromOwnPagesGoUnchecked) {
    auto tables = small_tables();
    tables.application_commands = CheckApplicationCommands::No;
    Authority const authority(std::move(tables));

    auto const unknown = decide(authority, "not_in_the_table", "https://example.com/", "any window");
    ASSERT_TRUE(unknown.has_value()) << unknown.error().message;
    EXPECT_TRUE(unknown->entries.empty());
    EXPECT_EQ(unknown->target, CommandTarget(ApplicationCommand{"not_in_the_table"}));

    // Remote pages and module commands are checked all the same.
    expect_refused(decide(authority, "not_in_the_table", "https://remote.test/"), "not_in_the_table");
    expect_refused(decide(authority, "plugin:m|other", "https://example.com/"), "plugin:m|other");
}

TEST(Authority, MovesWithItsTables) {
    Authority first(small_tables());
    Authority second(std::move(first));
    EXPECT_EQ(second.tables().allowed.size(), 2u);
    Authority third(Tables{});
    third = std::move(second);
    EXPECT_TRUE(decide(third, "x", "https://example.com/").has_value());
}

} // namespace
} // namespace trellis::acl
