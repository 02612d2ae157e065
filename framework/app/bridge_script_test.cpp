#include <string>

#include <gtest/gtest.h>

#include <framework/app/bridge_limits.h>
#include <framework/app/bridge_script.h>

namespace trellis::app {
namespace {

std::size_t occurrences(std::string const& text, std::string const& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(EventScript, WritesThePayloadOnceForAnyNumberOfListeners) {
    std::string const text(100'000, 'p');
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 1; id <= 10'000; ++id)
        ids.push_back(id);
    auto const script = event_script("saved", {{"text", text}}, ids);

    EXPECT_EQ(occurrences(script, text), 1u);
    // The payload and one short number per listener.
    EXPECT_LT(script.size(), text.size() + ids.size() * 7);
    EXPECT_EQ(script.rfind("window.__TRELLIS__ && window.__TRELLIS__.__event(\"saved\", {\"text\":\"", 0),
              0u);
    EXPECT_NE(script.find("}, [1,2,3,"), std::string::npos);
    EXPECT_TRUE(script.ends_with(",9999,10000]);"));
}

TEST(EventScript, KeepsEveryCharacterOfThePayloadInsideItsLiteral) {
    // Line and paragraph separators end a line in older JavaScript; everything beyond ASCII is escaped.
    auto const script = event_script("x", "\u2028</script>\u00e9\"", {7});
    EXPECT_EQ(script,
              R"(window.__TRELLIS__ && window.__TRELLIS__.__event("x", "\u2028</script>\u00e9\"", [7]);)");
}

TEST(BridgeScript, CarriesTheKeyAndTheSizeLimit) {
    auto const script = bridge_script("00112233445566778899aabbccddeeff");
    EXPECT_EQ(occurrences(script, "'00112233445566778899aabbccddeeff'"), 1u);
    EXPECT_EQ(occurrences(script, "var limit = " + std::to_string(max_call_bytes) + ";"), 1u);
    EXPECT_EQ(occurrences(script, "\"" + call_too_large() + "\""), 1u);
}

} // namespace
} // namespace trellis::app
