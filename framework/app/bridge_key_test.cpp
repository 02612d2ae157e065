#include <gtest/gtest.h>

#include <framework/app/bridge_key.h>

namespace trellis::app {
namespace {

TEST(BridgeKey, Is128RandomBitsInLowerCaseHex) {
    auto const first = make_bridge_key();
    auto const second = make_bridge_key();
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
    EXPECT_NE(*first, *second);
}

TEST(BridgeKey, MatchesOnlyItself) {
    std::string const key = "00112233445566778899aabbccddeeff";
    EXPECT_TRUE(is_bridge_key(key, key));
    for (std::string const other : {"", "00112233445566778899aabbccddeef",
                                    "00112233445566778899aabbccddeeff0", "00112233445566778899AABBCCDDEEFF",
                                    "10112233445566778899aabbccddeeff", "00112233445566778899aabbccddeefe"})
        EXPECT_FALSE(is_bridge_key(key, other)) << other;
}

} // namespace
} // namespace trellis::app
