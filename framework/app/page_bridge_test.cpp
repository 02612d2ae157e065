#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <framework/acl/authority.h>
#include <framework/app/page_bridge.h>

namespace trellis::app {
namespace {

constexpr char key[] = "00112233445566778899aabbccddeeff";
constexpr char own_page[] = "https://app.example.com/dashboard?tab=1#top";
constexpr char agent_page[] = "https://agent.example.com/orders";

url::Url parse(std::string const& text) {
    auto address = url::Url::parse(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address.release_value();
}

acl::AccessEntry own_entry() {
    return {acl::OwnOrigin{}, {"main"}, {}, std::nullopt};
}

acl::AccessEntry agent_entry() {
    auto pattern = acl::RemoteUrlPattern::compile("https://agent.example.com");
    EXPECT_TRUE(pattern.has_value());
    return {pattern.release_value(), {"main"}, {}, std::nullopt};
}

// The shape of the application's tables: module commands for own pages only, the two page commands
// also for a remote host, and a few grants that lead nowhere once granted.
std::shared_ptr<acl::Authority const> authority() {
    acl::Tables tables;
    for (auto const* command : {"plugin:echo|say", "plugin:echo|fail", "plugin:echo|missing",
                                "plugin:tray|new", "unrouted_command"})
        tables.allowed[command] = {own_entry()};
    for (auto const* command : {"update_ready", "restart_to_update"})
        tables.allowed[command] = {own_entry(), agent_entry()};
    return std::make_shared<acl::Authority const>(std::move(tables));
}

Modules echo_modules() {
    Module echo{"echo", {}};
    echo.commands["say"] = [](Invocation const& call) -> Result<nlohmann::json> { return call.args; };
    echo.commands["fail"] = [](Invocation const&) -> Result<nlohmann::json> { return Error{"echo failed"}; };
    return {{"echo", std::move(echo)}};
}

struct Answer {
    bool ok;
    nlohmann::json value;
};

class PageBridgeTest : public testing::Test {
protected:
    PageBridge bridge{key, authority(), parse("https://app.example.com/"), echo_modules(),
                      [this](Invocation& invocation) { return route(invocation); }};
    std::vector<Answer> answers;
    std::vector<Invocation> routed;

    bool route(Invocation& invocation) {
        routed.push_back(invocation);
        if (invocation.command != "update_ready")
            return false;
        invocation.resolver.resolve("0.2.0");
        return true;
    }

    Delivery send(nlohmann::json const& message, std::optional<std::string> page = own_page,
                  std::string label = "main") {
        CallSite site{label, label, page ? std::optional<url::Url>(parse(*page)) : std::nullopt};
        return bridge.receive(message, site, AppHandle(nullptr), [this](bool ok, nlohmann::json value) {
            answers.push_back({ok, std::move(value)});
        });
    }

    Delivery call(std::string const& command, nlohmann::json args = nlohmann::json::object(),
                  std::optional<std::string> page = own_page) {
        return send({{"key", key}, {"command", command}, {"args", std::move(args)}}, std::move(page));
    }
};

struct DispatchCase {
    char const* name;
    char const* page;
    char const* command;
    bool ok;
    nlohmann::json answer;
};

void PrintTo(DispatchCase const& row, std::ostream* out) {
    *out << row.name;
}

class Dispatch : public PageBridgeTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, AnswersThePageOnce) {
    auto const& row = GetParam();
    EXPECT_EQ(call(row.command, {{"text", "hi"}}, row.page), Delivery::Dispatched);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, row.ok);
    EXPECT_EQ(answers[0].value, row.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    testing::Values(DispatchCase{"module_value", own_page, "plugin:echo|say", true, {{"text", "hi"}}},
                    DispatchCase{"module_error", own_page, "plugin:echo|fail", false, "echo failed"},
                    DispatchCase{"own_origin_with_default_port",
                                 "https://app.example.com:443/x",
                                 "plugin:echo|say",
                                 true,
                                 {{"text", "hi"}}},
                    // Granted, but the module doesn't know the command: named without module.
                    DispatchCase{"module_without_command", own_page, "plugin:echo|missing", false,
                                 "Command missing not found"},
                    DispatchCase{"unregistered_module", own_page, "plugin:tray|new", false,
                                 "plugin tray not found"},
                    DispatchCase{"router_value", own_page, "update_ready", true, "0.2.0"},
                    DispatchCase{"router_value_for_remote_page", agent_page, "update_ready", true, "0.2.0"},
                    DispatchCase{"router_does_not_know", own_page, "unrouted_command", false,
                                 "Command unrouted_command not found"},
                    DispatchCase{"remote_page_module_command", agent_page, "plugin:echo|say", false,
                                 "Command plugin:echo|say not allowed by ACL"},
                    DispatchCase{"not_in_table", own_page, "foo", false, "Command foo not allowed by ACL"},
                    DispatchCase{"letter_case", own_page, "Update_Ready", false,
                                 "Command Update_Ready not allowed by ACL"},
                    DispatchCase{"other_port", "https://app.example.com:8443/", "update_ready", false,
                                 "Command update_ready not allowed by ACL"},
                    DispatchCase{"plain_http", "http://agent.example.com/", "update_ready", false,
                                 "Command update_ready not allowed by ACL"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PageBridgeTest, RefusedCallsNeverReachTheRouter) {
    call("foo");
    call("update_ready", {}, "https://agent.example.com:444/");
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PageBridgeTest, TheRouterGetsTheCallWithItsGrantsAndWhereItCameFrom) {
    call("update_ready", {{"ignored", true}}, agent_page);
    ASSERT_EQ(routed.size(), 1u);
    auto const& invocation = routed[0];
    EXPECT_EQ(invocation.command, "update_ready");
    EXPECT_EQ(invocation.args, nlohmann::json({{"ignored", true}}));
    EXPECT_EQ(invocation.window_label, "main");
    EXPECT_EQ(invocation.webview_label, "main");
    EXPECT_EQ(invocation.page_url.href(), agent_page);
    EXPECT_EQ(invocation.granting, std::vector<acl::AccessEntry>{agent_entry()});
}

TEST_F(PageBridgeTest, AWindowWithAnotherLabelCanCallNothing) {
    send({{"key", key}, {"command", "update_ready"}}, own_page, "side");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, "Command update_ready not allowed by ACL");
}

TEST_F(PageBridgeTest, APageWithoutAnAddressIsRefused) {
    call("plugin:echo|say", {}, std::nullopt);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, "Command plugin:echo|say not allowed by ACL");
}

TEST_F(PageBridgeTest, ArgumentsDefaultToAnEmptyObject) {
    send({{"key", key}, {"command", "plugin:echo|say"}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, nlohmann::json::object());
}

TEST(PageBridge, RefusesEverythingWithoutPermissionTables) {
    std::vector<Answer> answers;
    PageBridge const bridge(key, nullptr, parse("https://app.example.com/"), echo_modules(),
                            [](Invocation&) { return true; });
    CallSite const site{"main", "main", parse(own_page)};
    bridge.receive({{"key", key}, {"command", "plugin:echo|say"}}, site, AppHandle(nullptr),
                   [&](bool ok, nlohmann::json value) {
                       answers.push_back({ok, std::move(value)});
                   });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, "Command plugin:echo|say not allowed by ACL");
}

struct KeyCase {
    char const* name;
    nlohmann::json message;
    std::size_t received_length;
};

void PrintTo(KeyCase const& row, std::ostream* out) {
    *out << row.name;
}

class WrongKey : public PageBridgeTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(WrongKey, DropsTheCallWithOneLineThatKeepsTheKeyOut) {
    auto const& row = GetParam();
    testing::internal::CaptureStderr();
    auto const delivery = send(row.message);
    auto const errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(delivery, Delivery::Dropped);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(errors, "bridge: dropped a page command with a wrong key (received " +
                          std::to_string(row.received_length) + " characters)\n");
    EXPECT_EQ(errors.find(key), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongKey,
    testing::Values(
        KeyCase{"other_key", {{"key", "ffeeddccbbaa99887766554433221100"}, {"command", "update_ready"}}, 32},
        KeyCase{"no_key", {{"command", "update_ready"}}, 0},
        KeyCase{"empty_key", {{"key", ""}, {"command", "update_ready"}}, 0},
        KeyCase{"key_as_number", {{"key", 7}, {"command", "update_ready"}}, 0},
        KeyCase{"key_in_upper_case", {{"key", "00112233445566778899AABBCCDDEEFF"}, {"command", "x"}}, 32},
        KeyCase{"key_and_more", {{"key", std::string(key) + "0"}, {"command", "update_ready"}}, 33},
        KeyCase{"key_cut_short", {{"key", std::string(key).substr(0, 31)}, {"command", "x"}}, 31},
        KeyCase{"not_an_object", nlohmann::json::array({key, "update_ready"}), 0},
        KeyCase{"nothing", nlohmann::json(), 0}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace trellis::app
