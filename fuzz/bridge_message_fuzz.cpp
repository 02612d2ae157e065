// One message that a page posts to the bridge's channel: the key, the calling document's address, the
// command text and the arguments as JSON text.
//
// Input: NUL-separated fields key, page, command, args. A key field of one "=" stands for the right key,
// so the fuzzer reaches past the key check.

#include <string>

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>

#include <framework/acl/authority.h>
#include <framework/app/bridge_limits.h>
#include <framework/app/page_bridge.h>

using namespace trellis;

namespace {

constexpr char key[] = "00112233445566778899aabbccddeeff";
constexpr char own_origin[] = "https://app.example.com";

acl::AccessEntry own_entry() {
    return {acl::OwnOrigin{}, {"main"}, {}, std::nullopt};
}

acl::AccessEntry agent_entry() {
    auto pattern = acl::RemoteUrlPattern::compile("https://agent.example.com");
    jyv::fuzz::check(pattern.has_value(), "the agent pattern compiles");
    return {pattern.release_value(), {"main"}, {}, std::nullopt};
}

// The shape of the application's tables: a module for the own origin, a page command for a portal too.
std::shared_ptr<acl::Authority const> authority() {
    acl::Tables tables;
    tables.allowed["plugin:echo|say"] = {own_entry()};
    tables.allowed["update_ready"] = {own_entry(), agent_entry()};
    return std::make_shared<acl::Authority const>(std::move(tables));
}

struct Ran {
    std::string command;
    std::string origin;
};

app::Modules modules(std::vector<Ran>& ran) {
    app::Module echo{"echo", {}};
    echo.commands["say"] = [&ran](app::Invocation const& call) -> Result<nlohmann::json> {
        ran.push_back({call.command, call.page_url.origin()});
        return call.args;
    };
    return {{"echo", std::move(echo)}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const fields = jyv::fuzz::split_fields(jyv::fuzz::as_text(data, size));
    auto const field = [&](std::size_t index) {
        return index < fields.size() ? fields[index] : std::string_view();
    };
    auto const sent_key = field(0) == "=" ? std::string_view(key) : field(0);

    static std::vector<Ran> ran;
    static auto const tables = authority();
    ran.clear();
    std::vector<Ran> routed;
    app::PageBridge bridge(
        key, tables, url::Url::parse(own_origin).release_value(), modules(ran),
        [&routed](app::Invocation& call) {
            routed.push_back({call.command, call.page_url.origin()});
            call.resolver.resolve(nullptr);
            return true;
        },
        app::DropReport([](std::string const&) {}, std::chrono::hours(1)));

    int answers = 0;
    nlohmann::json answer;
    auto const delivery = bridge.receive({sent_key, field(1), field(2), field(3)}, {"main", "main"},
                                         app::AppHandle(nullptr), [&](bool, nlohmann::json value) {
                                             ++answers;
                                             answer = std::move(value);
                                         });

    bool const keyed = sent_key == key;
    jyv::fuzz::check(keyed == (delivery == app::Delivery::Dispatched), "only the key gets a message through");
    jyv::fuzz::check(answers == (keyed ? 1 : 0), "a keyed message is answered once, any other never");
    // Whatever the page sent, the answer can be written back to it.
    (void)answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (field(2).size() + field(3).size() > app::max_call_bytes)
        jyv::fuzz::check(answer == app::call_too_large() || !keyed, "a call too large is refused");
    for (auto const& call : ran)
        jyv::fuzz::check(call.command == "plugin:echo|say" && call.origin == own_origin,
                         "a module command runs for the own origin only", call.origin);
    for (auto const& call : routed)
        jyv::fuzz::check(call.command == "update_ready" &&
                             (call.origin == own_origin || call.origin == "https://agent.example.com"),
                         "a page command runs for the service's pages only", call.origin);
    return 0;
}
