#include <gtest/gtest.h>

#include <framework/url/pattern/pattern_parser.h>

namespace trellis::url::pattern {
namespace {

using enum PartType;
using enum PartModifier;

Result<std::string> unchanged(std::string_view input) {
    return std::string(input);
}

Result<std::string> refuse_bad(std::string_view input) {
    if (input == "bad")
        return Error{"bad text"};
    return std::string(input);
}

struct PartsCase {
    std::string_view input;
    PatternOptions options;
    std::vector<Part> expected;
};

class ParsePatternString : public testing::TestWithParam<PartsCase> {};

TEST_P(ParsePatternString, GivesTheParts) {
    auto const parts = parse_a_pattern_string(GetParam().input, GetParam().options, unchanged);
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_EQ(parts.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    PatternParser, ParsePatternString,
    testing::Values(
        PartsCase{"/foo/bar", pathname_options, {{FixedText, "/foo/bar", None, "", "", ""}}},
        // The prefix code point before a group becomes the group's prefix, and so optional with it.
        PartsCase{"/:foo?", pathname_options, {{SegmentWildcard, "", Optional, "foo", "/", ""}}},
        PartsCase{"/foo/(bar)",
                  pathname_options,
                  {{FixedText, "/foo", None, "", "", ""}, {Regexp, "bar", None, "0", "/", ""}}},
        // Any other code point before a group stays fixed text.
        PartsCase{"x*",
                  pathname_options,
                  {{FixedText, "x", None, "", "", ""}, {FullWildcard, "", None, "0", "", ""}}},
        PartsCase{"/*",
                  default_options,
                  {{FixedText, "/", None, "", "", ""}, {FullWildcard, "", None, "0", "", ""}}},
        // A regexp that says what a wildcard says is that wildcard.
        PartsCase{"(.*)([^\\/]+?)",
                  pathname_options,
                  {{FullWildcard, "", None, "0", "", ""}, {SegmentWildcard, "", None, "1", "", ""}}},
        PartsCase{"([^\\.]+?)", hostname_options, {{SegmentWildcard, "", None, "0", "", ""}}},
        PartsCase{"{a:b(c)d}+", default_options, {{Regexp, "c", OneOrMore, "b", "a", "d"}}},
        // After a name, "*" is its modifier rather than a wildcard.
        PartsCase{":a*", default_options, {{SegmentWildcard, "", ZeroOrMore, "a", "", ""}}},
        // Only groups without a name of their own are numbered.
        PartsCase{"(a):x(b){*}",
                  default_options,
                  {{Regexp, "a", None, "0", "", ""},
                   {Regexp, "b", None, "x", "", ""},
                   {FullWildcard, "", None, "1", "", ""}}},
        // Braces without a modifier join the text around them; with one they stand alone.
        PartsCase{"a{b}c{d}?",
                  default_options,
                  {{FixedText, "abc", None, "", "", ""}, {FixedText, "d", Optional, "", "", ""}}},
        PartsCase{"{}?", default_options, {}},
        PartsCase{"\\:\\{", default_options, {{FixedText, ":{", None, "", "", ""}}},
        PartsCase{"", default_options, {}}));

struct ErrorCase {
    std::string_view input;
    std::string_view message;
};

class RefusePatternString : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusePatternString, SaysWhy) {
    auto const parts = parse_a_pattern_string(GetParam().input, pathname_options, refuse_bad);
    ASSERT_FALSE(parts.has_value()) << GetParam().input;
    EXPECT_EQ(parts.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    PatternParser, RefusePatternString,
    testing::Values(
        ErrorCase{"/:id/:id", "Duplicate name \"id\" in pattern \"/:id/:id\""},
        ErrorCase{"{a", "Invalid pattern \"{a\" at index 2: expected \"}\" but found end of pattern"},
        ErrorCase{"a}", "Invalid pattern \"a}\" at index 1: expected end of pattern but found \"}\""},
        ErrorCase{":a*?",
                  "Invalid pattern \":a*?\" at index 3: expected end of pattern but found modifier \"?\""},
        ErrorCase{"{a{b}}", "Invalid pattern \"{a{b}}\" at index 2: expected \"}\" but found \"{\""},
        // The strict tokenizer's error comes through.
        ErrorCase{"/:", "Invalid pattern \"/:\" at index 1: missing parameter name"},
        // So do the encoding callback's, for fixed text, prefixes and suffixes alike.
        ErrorCase{"x{bad}?", "bad text"}, ErrorCase{"{bad:a}", "bad text"},
        ErrorCase{"{:a(b)bad}", "bad text"}));

TEST(PatternParser, EscapesWhatEachSyntaxReserves) {
    EXPECT_EQ(escape_a_regexp_string(".+*?^${}()[]|/\\:a-"),
              "\\.\\+\\*\\?\\^\\$\\{\\}\\(\\)\\[\\]\\|\\/\\\\:a-");
    EXPECT_EQ(escape_a_pattern_string("+*?:{}()\\./[a"), "\\+\\*\\?\\:\\{\\}\\(\\)\\\\./[a");
    EXPECT_EQ(generate_a_segment_wildcard_regexp(pathname_options), "[^\\/]+?");
    EXPECT_EQ(generate_a_segment_wildcard_regexp(default_options), "[^]+?");
}

} // namespace
} // namespace trellis::url::pattern
