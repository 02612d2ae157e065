#include <vector>

#include <gtest/gtest.h>

#include <framework/updater/body_buffer.h>

namespace trellis::updater {
namespace {

constexpr std::uint64_t limit = 300 * 1000;

TEST(BodyBuffer, AnnouncedLengthIsCheckedBeforeAnyByte) {
    BodyBuffer over(limit);
    auto const refused = over.expect(limit + 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "the response body is larger than the limit of 300000 bytes");

    BodyBuffer exact(limit);
    EXPECT_TRUE(exact.expect(limit).has_value());
    EXPECT_GE(exact.bytes().capacity(), limit);
}

TEST(BodyBuffer, UnknownLengthGrowsUpToTheLimitAndNoFurther) {
    BodyBuffer body(limit);
    std::vector<std::uint8_t> const piece(16 * 1024, 0x5a);
    std::uint64_t received = 0;
    while (received + piece.size() <= limit) {
        ASSERT_TRUE(body.append(piece).has_value());
        received += piece.size();
        // Doubling would take the room to 512 KiB; it stops at the limit.
        EXPECT_LE(body.bytes().capacity(), limit);
    }
    auto const refused = body.append(piece);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "the response body is larger than the limit of 300000 bytes");
    EXPECT_EQ(body.bytes().size(), received);
    EXPECT_TRUE(body.append(std::span(piece).first(limit - received)).has_value());
    EXPECT_EQ(body.take(), std::vector<std::uint8_t>(limit, 0x5a));
}

} // namespace
} // namespace trellis::updater
