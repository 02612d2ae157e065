#include <gtest/gtest.h>

#include <src/lib/utf8_text.h>

namespace jyv {
namespace {

TEST(Utf8, Validity) {
    struct Row {
        std::string text;
        bool valid;
    };
    for (auto const& [text, valid] : std::vector<Row>{
             {"", true},
             {"tải về", true},
             {"\xf0\x9f\x98\x80", true},  // U+1F600
             {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
             {"\xf4\x90\x80\x80", false}, // above U+10FFFF
             {"\xed\xa0\x80", false},     // a surrogate
             {"\xc0\xaf", false},         // overlong "/"
             {"\xe0\x80\xaf", false},     // overlong "/"
             {"\xe1\xbb", false},         // cut short
             {"\x80", false},             // lone continuation byte
             {"\xff", false},
             {std::string("a\0b", 3), true},
         })
        EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8, TrimsWhiteSpaceOfTheUnicodeProperty) {
    EXPECT_EQ(trim_white_space(" \t\n\v\f\r x y \r\n"), "x y");
    EXPECT_EQ(trim_white_space("\u00a0\u1680\u2000\u200a\u2028\u202f\u205f\u3000x\u0085\u2029"), "x");
    EXPECT_EQ(trim_white_space("   "), "");
    // Zero-width space and byte order mark are not White_Space.
    EXPECT_EQ(trim_white_space("\u200bx\ufeff"), "\u200bx\ufeff");
    EXPECT_EQ(trim_white_space("x\u1680"), "x");
}

} // namespace
} // namespace jyv
