#include <gtest/gtest.h>

#include <framework/url/code_points.h>
#include <framework/url/pattern/tokenizer.h>

namespace trellis::url::pattern {
namespace {

using enum TokenType;

std::vector<Token> tokens_of(std::string_view input, TokenizePolicy policy) {
    auto result = tokenize(utf8_decode_without_bom(input), policy);
    EXPECT_TRUE(result.has_value()) << input << ": " << (result ? "" : result.error().message);
    return result ? result.value() : std::vector<Token>{};
}

struct TokenCase {
    std::string_view input;
    std::vector<Token> expected;
};

class TokenizeStrictly : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeStrictly, GivesTheTokens) {
    EXPECT_EQ(tokens_of(GetParam().input, TokenizePolicy::Strict), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenizeStrictly,
    testing::Values(TokenCase{"/:id(\\d+)?*",
                              {{Char, 0, "/"},
                               {Name, 1, "id"},
                               {Regexp, 4, "\\d+"},
                               {OtherModifier, 9, "?"},
                               {Asterisk, 10, "*"},
                               {End, 11, ""}}},
                    TokenCase{"{a\\:}+",
                              {{Open, 0, "{"},
                               {Char, 1, "a"},
                               {EscapedChar, 2, ":"},
                               {Close, 4, "}"},
                               {OtherModifier, 5, "+"},
                               {End, 6, ""}}},
                    // Nested groups are allowed only when they do not capture; escapes hide parentheses.
                    TokenCase{"(a(?:b)\\))", {{Regexp, 0, "a(?:b)\\)"}, {End, 10, ""}}},
                    // Positions and names count code points, not bytes.
                    TokenCase{"é:café.", {{Char, 0, "é"}, {Name, 1, "café"}, {Char, 6, "."}, {End, 7, ""}}},
                    // "$" and "_" start names; a name stops at the first code point that cannot continue it.
                    TokenCase{":$_1-x", {{Name, 0, "$_1"}, {Char, 4, "-"}, {Char, 5, "x"}, {End, 6, ""}}},
                    // U+2118 is Other_ID_Start; U+E0100 continues a name but cannot start one.
                    TokenCase{":\u2118\U000E0100b", {{Name, 0, "\u2118\U000E0100b"}, {End, 4, ""}}},
                    // U+200C and U+200D continue names.
                    TokenCase{":a\u200Cb\u200D", {{Name, 0, "a\u200Cb\u200D"}, {End, 5, ""}}},
                    TokenCase{"", {{End, 0, ""}}}));

struct ErrorCase {
    std::string_view input;
    std::string_view message;   // of the strict tokenizer
    std::vector<Token> lenient; // what the lenient tokenizer makes of it
};

class TokenizeBadInput : public testing::TestWithParam<ErrorCase> {};

TEST_P(TokenizeBadInput, FailsStrictlyAndLenientlyMarksTheCodePoint) {
    auto const strict = tokenize(utf8_decode_without_bom(GetParam().input), TokenizePolicy::Strict);
    ASSERT_FALSE(strict.has_value()) << GetParam().input;
    EXPECT_EQ(strict.error().message, GetParam().message);
    EXPECT_EQ(tokens_of(GetParam().input, TokenizePolicy::Lenient), GetParam().lenient);
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenizeBadInput,
    testing::Values(
        ErrorCase{"a\\",
                  "Invalid pattern \"a\\\" at index 1: a \"\\\" escapes nothing",
                  {{Char, 0, "a"}, {InvalidChar, 1, "\\"}, {End, 2, ""}}},
        ErrorCase{"/:",
                  "Invalid pattern \"/:\" at index 1: missing parameter name",
                  {{Char, 0, "/"}, {InvalidChar, 1, ":"}, {End, 2, ""}}},
        // U+1F6B2 is no identifier code point.
        ErrorCase{":\U0001F6B2",
                  "Invalid pattern \":\U0001F6B2\" at index 0: missing parameter name",
                  {{InvalidChar, 0, ":"}, {Char, 1, "\U0001F6B2"}, {End, 2, ""}}},
        ErrorCase{"(caf\u00E9)",
                  "Invalid pattern \"(caf\u00E9)\" at index 0: non-ASCII code point in a regexp group",
                  {{InvalidChar, 0, "("},
                   {Char, 1, "c"},
                   {Char, 2, "a"},
                   {Char, 3, "f"},
                   {Char, 4, "\u00E9"},
                   {Char, 5, ")"},
                   {End, 6, ""}}},
        ErrorCase{
            "(?R)",
            "Invalid pattern \"(?R)\" at index 0: a regexp group starts with \"?\"",
            {{InvalidChar, 0, "("}, {OtherModifier, 1, "?"}, {Char, 2, "R"}, {Char, 3, ")"}, {End, 4, ""}}},
        ErrorCase{"(a(b))",
                  "Invalid pattern \"(a(b))\" at index 0: a capturing group inside a regexp group",
                  {{InvalidChar, 0, "("}, {Char, 1, "a"}, {Regexp, 2, "b"}, {Char, 5, ")"}, {End, 6, ""}}},
        ErrorCase{"(ab",
                  "Invalid pattern \"(ab\" at index 0: unbalanced regexp group",
                  {{InvalidChar, 0, "("}, {Char, 1, "a"}, {Char, 2, "b"}, {End, 3, ""}}},
        ErrorCase{"()",
                  "Invalid pattern \"()\" at index 0: empty regexp group",
                  {{InvalidChar, 0, "("}, {Char, 1, ")"}, {End, 2, ""}}},
        ErrorCase{"(a\\",
                  "Invalid pattern \"(a\\\" at index 0: a \"\\\" ends a regexp group",
                  {{InvalidChar, 0, "("}, {Char, 1, "a"}, {InvalidChar, 2, "\\"}, {End, 3, ""}}}));

TEST(Tokenizer, ReadsUndecodableBytesAsReplacementCharacters) {
    EXPECT_EQ(tokens_of("a\xFF", TokenizePolicy::Strict),
              (std::vector<Token>{{Char, 0, "a"}, {Char, 1, "\uFFFD"}, {End, 2, ""}}));
}

} // namespace
} // namespace trellis::url::pattern
