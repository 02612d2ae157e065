#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <framework/acl/authority.h>
#include <framework/app/bridge_limits.h>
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

// A message as the framework's page script posts it.
struct Message {
    std::string key;
    std::string page;
    std::string command;
    std::string args = "{}";
};

class PageBridgeTest : public testing::Test {
protected:
    std::vector<std::string> report;
    PageBridge bridge{
        key,
        authority(),
        parse("https://app.example.com/"),
        echo_modules(),
        [this](Invocation& invocation) { return route(invocation); },
        DropReport([this](std::string const& line) { report.push_back(line); }, std::chrono::hours(1))};
    std::vector<Answer> answers;
    std::vector<Invocation> routed;

    bool route(Invocation& invocation) {
        routed.push_back(invocation);
        if (invocation.command != "update_ready")
            return false;
        invocation.resolver.resolve("0.2.0");
        return true;
    }

    Delivery send(Message const& message, std::string label = "main") {
        return bridge.receive({message.key, message.page, message.command, message.args}, {label, label},
                              AppHandle(nullptr), [this](bool ok, nlohmann::json value) {
                                  answers.push_back({ok, std::move(value)});
                              });
    }

    Delivery call(std::string const& command, nlohmann::json const& args = nlohmann::json::object(),
                  std::string const& page = own_page) {
        return send({key, page, command, args.dump()});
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
    send({key, own_page, "update_ready"}, "side");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, "Command update_ready not allowed by ACL");
}

struct RefusalCase {
    char const* name;
    Message message;
    char const* answer;
};

void PrintTo(RefusalCase const& row, std::ostream* out) {
    *out << row.name;
}

class Refusal : public PageBridgeTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, AnswersTheCallWithAnErrorAndRunsNothing) {
    auto const& row = GetParam();
    EXPECT_EQ(send(row.message), Delivery::Dispatched);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, row.answer);
    EXPECT_TRUE(routed.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal,
                         testing::Values(RefusalCase{"page_address_that_does_not_parse",
                                                     {key, "not an address", "plugin:echo|say"},
                                                     "Command plugin:echo|say not allowed by ACL"},
                                         RefusalCase{"no_page_address",
                                                     {key, "", "update_ready"},
                                                     "Command update_ready not allowed by ACL"},
                                         RefusalCase{"arguments_that_are_not_json",
                                                     {key, own_page, "update_ready", "{\"a\":"},
                                                     "The arguments of update_ready are not JSON"},
                                         // A lone surrogate escaped in JSON is no text.
                                         RefusalCase{"arguments_with_a_lone_surrogate",
                                                     {key, own_page, "update_ready", R"({"a":"\ud800"})"},
                                                     "The arguments of update_ready are not JSON"},
                                         // A refused call is answered before its arguments are read.
                                         RefusalCase{"refused_with_arguments_that_are_not_json",
                                                     {key, agent_page, "plugin:echo|say", "]"},
                                                     "Command plugin:echo|say not allowed by ACL"}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(PageBridgeTest, ACallAsLargeAsAllowedGoesThrough) {
    auto const command = std::string("plugin:echo|say");
    // {"text":"..."} is 11 bytes around the text.
    auto const text = std::string(max_call_bytes - command.size() - 11, 'x');
    call(command, {{"text", text}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].value, nlohmann::json({{"text", text}}));
}

TEST_F(PageBridgeTest, ALargerCallIsRefusedWithoutBeingRead) {
    auto const command = std::string("plugin:echo|say");
    call(command, {{"text", std::string(max_call_bytes - command.size() - 10, 'x')}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, call_too_large());
    EXPECT_EQ(call_too_large(), "A page command larger than 8388608 bytes can not be sent");
}

TEST(PageBridge, RefusesEverythingWithoutPermissionTables) {
    std::vector<Answer> answers;
    PageBridge bridge(key, nullptr, parse("https://app.example.com/"), echo_modules(),
                      [](Invocation&) { return true; });
    bridge.receive({key, own_page, "plugin:echo|say", "{}"}, {"main", "main"}, AppHandle(nullptr),
                   [&](bool ok, nlohmann::json value) {
                       answers.push_back({ok, std::move(value)});
                   });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, "Command plugin:echo|say not allowed by ACL");
}

TEST_F(PageBridgeTest, MessagesWithoutTheKeyAreDroppedUnansweredAndToldOnce) {
    std::vector<std::string> const wrong_keys{"ffeeddccbbaa99887766554433221100", "",
                                              "00112233445566778899AABBCCDDEEFF", std::string(key) + "0",
                                              std::string(key).substr(0, 31),     std::string(1 << 20, 'k')};
    // What comes with a wrong key is never looked at, however large or broken.
    auto const junk = std::string(max_call_bytes + 1, '[');
    for (auto const& wrong : wrong_keys)
        EXPECT_EQ(send({wrong, own_page, "update_ready", junk}), Delivery::Dropped);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(report, std::vector<std::string>{
                          "bridge: dropped a page message without the bridge's key; more are counted"});
}

} // namespace
} // namespace trellis::app
