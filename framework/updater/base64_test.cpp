#include <string>

#include <gtest/gtest.h>

#include <framework/updater/base64.h>

namespace trellis::updater {
namespace {

TEST(Base64, DecodesStandardAlphabetWithPadding) {
    struct Case {
        std::string_view text;
        std::string bytes;
    } const cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xfb\xff"},
        {"AAEC/f7/", std::string("\x00\x01\x02\xfd\xfe\xff", 6)},
    };
    for (auto const& c : cases) {
        auto const decoded = decode_base64(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error().message;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
    }
}

TEST(Base64, NamesWhatIsWrong) {
    struct Case {
        std::string_view text;
        std::string_view message;
    } const cases[] = {
        {"Zm9v!", "Invalid base64 symbol 33 at offset 4"},
        {" Zg==", "Invalid base64 symbol 32 at offset 0"},
        {"Zg\xc3\xa9", "Invalid base64 symbol 195 at offset 2"},
        {"Zm9v-_==", "Invalid base64 symbol 45 at offset 4"},
        {"Zg=v", "Invalid base64 symbol 61 at offset 2"},
        {"Zg==Zg==", "Invalid base64 symbol 61 at offset 2"},
        {"Zg==\n", "Invalid base64 symbol 61 at offset 2"},
        {"Z", "Invalid base64 input length"},
        {"Z===", "Invalid base64 input length"},
        {"Zm9vY", "Invalid base64 input length"},
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"====", "Invalid padding"},
        {"Zh==", "Invalid base64 last symbol 104 at offset 1"},
        {"Zm9=", "Invalid base64 last symbol 57 at offset 2"},
    };
    for (auto const& c : cases) {
        auto const decoded = decode_base64(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error().message, c.message) << c.text;
    }
}

} // namespace
} // namespace trellis::updater
