#include <gtest/gtest.h>

#include <framework/url/pattern/canonicalization.h>
#include <framework/url/pattern/component.h>

namespace trellis::url::pattern {
namespace {

Result<std::string> unchanged(std::string_view input) {
    return std::string(input);
}

Component compile(std::string_view input, PatternOptions const& options = pathname_options) {
    auto component = Component::compile(input, unchanged, options);
    EXPECT_TRUE(component.has_value()) << input << ": " << (component ? "" : component.error().message);
    return std::move(component.value());
}

// Why `input` does not compile; empty, and the test failed, when it does.
std::string refusal(std::string_view input, PatternOptions const& options) {
    auto const component = Component::compile(input, unchanged, options);
    EXPECT_FALSE(component.has_value()) << input;
    return component ? std::string() : component.error().message;
}

struct GenerationCase {
    std::string_view input;
    std::string_view regular_expression;
    std::string_view pattern_string;
    std::vector<std::string> names;
};

class GenerateFromParts : public testing::TestWithParam<GenerationCase> {};

TEST_P(GenerateFromParts, GivesRegularExpressionPatternStringAndNames) {
    auto const component = compile(GetParam().input);
    EXPECT_EQ(component.regular_expression_string(), GetParam().regular_expression);
    EXPECT_EQ(component.pattern_string(), GetParam().pattern_string);
    EXPECT_EQ(component.group_name_list(), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Component, GenerateFromParts,
    testing::Values(
        GenerationCase{"/books", "^\\/books$", "/books", {}},
        GenerationCase{"/:id", "^(?:\\/([^\\/]+?))$", "/:id", {"id"}},
        GenerationCase{"/:id?", "^(?:\\/([^\\/]+?))?$", "/:id?", {"id"}},
        // A repeated group captures all repetitions, with the prefix between them but not before the first.
        GenerationCase{"/:id+", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$", "/:id+", {"id"}},
        GenerationCase{"/:id*", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$", "/:id*", {"id"}},
        GenerationCase{"(\\d+)+", "^((?:\\d+)+)$", "(\\d+)+", {"0"}},
        GenerationCase{"{.x}?", "^(?:\\.x)?$", "{.x}?", {}},
        GenerationCase{"/(.*)", "^(?:\\/(.*))$", "/*", {"0"}},
        GenerationCase{"{a:b(c)d}", "^(?:a(c)d)$", "{a:b(c)d}", {"b"}},
        // A named group before text that could continue its name keeps the text apart.
        GenerationCase{":a\\b", "^([^\\/]+?)b$", "{:a}b", {"a"}},
        GenerationCase{"{:a.b}", "^(?:([^\\/]+?)\\.b)$", "{:a.b}", {"a"}},
        // Fixed text ending in "/" before a group without prefix would lend the group its "/".
        GenerationCase{"/\\/(x)", "^\\/\\/(x)$", "//{(x)}", {"0"}},
        GenerationCase{"*\\/*", "^(.*)\\/(.*)$", "*/{*}", {"0", "1"}}, GenerationCase{"", "^$", "", {}}));

// The URL parser drops tabs and newlines, so a tab between two groups encodes to empty fixed text; the
// pattern string must still keep the groups apart, and compile again to the same regular expression.
TEST(Component, KeepsGroupsApartAcrossFixedTextTheEncodingEmpties) {
    struct Case {
        std::string_view input;
        std::string_view pattern_string;
    };
    for (auto const& [input, pattern_string] : std::initializer_list<Case>{
             {"*\t*", "*(.*)"},         // not "**", a wildcard repeated
             {"*\t*+", "*(.*)+"},       // not "**+", which does not compile
             {":a\t*", "{:a}(.*)"},     // not ":a*", a repeated named group
             {":a\t(x)", "{:a}(x)"}}) { // not ":a(x)", one named group with the regexp
        auto const component = Component::compile(input, canonicalize_a_pathname, pathname_options);
        ASSERT_TRUE(component.has_value()) << input << ": " << component.error().message;
        EXPECT_EQ(component->pattern_string(), pattern_string) << input;
        auto const again =
            Component::compile(component->pattern_string(), canonicalize_a_pathname, pathname_options);
        ASSERT_TRUE(again.has_value()) << pattern_string << ": " << again.error().message;
        EXPECT_EQ(again->regular_expression_string(), component->regular_expression_string()) << input;
        EXPECT_EQ(again->pattern_string(), pattern_string) << input;
    }
}

TEST(Component, RefusesWhatAUnicodeRegularExpressionRefuses) {
    struct Case {
        std::string_view input;
        std::string_view message;
    };
    for (auto const& [input, message] : std::initializer_list<Case>{
             {"(\\m)", "Invalid regular expression /^(\\m)$/ in pattern \"(\\m)\": invalid escape \"\\m\""},
             {"(\\H)", "Invalid regular expression /^(\\H)$/ in pattern \"(\\H)\": invalid escape \"\\H\""},
             {"(\\k)", "Invalid regular expression /^(\\k)$/ in pattern \"(\\k)\": invalid escape \"\\k\""},
             {"(a{2,1})", "Invalid regular expression /^(a{2,1})$/ in pattern \"(a{2,1})\": "},
             {"([b-a])", "Invalid regular expression /^([b-a])$/ in pattern \"([b-a])\": "}}) {
        auto const refused = refusal(input, default_options);
        EXPECT_TRUE(refused.starts_with(message)) << refused;
    }
    // Escaped letters that mean something, and escaped punctuation, pass.
    for (auto const* input :
         {"(\\d\\w\\s\\D\\W\\S)", "(\\x41\\u0041\\cJ\\t\\n)", "(\\.\\/\\(\\\\)", "(\\\\m)"})
        EXPECT_TRUE(Component::compile(input, unchanged, default_options).has_value()) << input;
}

// A back-reference names any capturing group of the whole expression, the pattern's own groups included.
TEST(Component, FollowsBackReferences) {
    using namespace std::literals;
    struct Case {
        std::string_view input;
        PatternOptions options;
        std::string_view matching;
        GroupValues values;
        std::string_view not_matching;
    };
    for (auto const& [input, options, matching, values, not_matching] : std::initializer_list<Case>{
             {"/:word/(\\1)", pathname_options, "/ab/ab", {"ab", "ab"}, "/ab/ba"},
             // Groups that capture nothing don't count.
             {"(a(?:b))(c)(\\2)", default_options, "abcc", {"ab", "c", "c"}, "abcb"},
             // Not back-references: an escaped backslash and a digit, and the null character.
             {"(x)(\\\\1)", default_options, "x\\1", {"x", "\\1"}, "xx"},
             {"(x)(\\0)", default_options, "x\0"sv, {"x", "\0"s}, "x0"}}) {
        auto const component = compile(input, options);
        EXPECT_TRUE(component.test(matching)) << input;
        EXPECT_EQ(component.exec(matching), values) << input;
        EXPECT_FALSE(component.test(not_matching)) << input;
    }
}

TEST(Component, RefusesBackReferencesToGroupsTheExpressionLacks) {
    struct Case {
        std::string_view input;
        std::string_view reference;
    };
    for (auto const& [input, reference] : std::initializer_list<Case>{
             {"/:word/(\\3)", "\\3"},
             {"(a(?:b))(\\3)", "\\3"},
             {"(a(?<=b)(?<!c))(\\3)", "\\3"},
             {"(a(?<name>b))(\\4)", "\\4"},
             {"(a\\()(\\3)", "\\3"},
             {"([(?<n)])(\\3)", "\\3"},
             // Past what any integer holds: refused before std::regex reads it.
             {"(,\\1114294967295111111111)", "\\1114294967295111111111"},
             {"(\\99999999999999999999999999999999999999)", "\\99999999999999999999999999999999999999"}}) {
        auto const message = refusal(input, pathname_options);
        EXPECT_TRUE(message.ends_with(": back-reference " + std::string(reference) +
                                      " to a group the expression lacks"))
            << message;
    }
    // A named group counts, and a digit escaped in a character class is no back-reference; std::regex
    // refuses both for reasons of its own.
    for (auto const* input : {"(a(?<name>b))(c)(\\4)", "(a)([\\]\\3])"}) {
        auto const message = refusal(input, pathname_options);
        EXPECT_FALSE(message.empty() || message.find("back-reference") != std::string::npos)
            << input << ": " << message;
    }
}

TEST(Component, RepeatsAsCountedAndTakesOtherBracesLiterally) {
    struct Case {
        std::string_view input;
        std::string_view matching;
        std::string_view not_matching;
    };
    for (auto const& [input, matching, not_matching] : std::initializer_list<Case>{
             {"(a{2})", "aa", "a"},
             {"(a{2,})", "aaaa", "a"},
             {"(a{1,3})", "aaa", "aaaa"},
             {"(a{002})", "aa", "aaa"},
             // An escaped brace, and braces in a class, even after an escaped "]", are no count.
             {"(a\\{99999999999999999999})", "a{99999999999999999999}", "a"},
             {"([{99999999999999999999}]+)", "{9}", "a"},
             {"([\\]{99999999999999999999}]+)", "]{9}", "a"}}) {
        auto const component = compile(input, default_options);
        EXPECT_TRUE(component.test(matching)) << input;
        EXPECT_FALSE(component.test(not_matching)) << input;
    }
}

TEST(Component, RefusesRepetitionCountsAnIntCannotHold) {
    struct Case {
        std::string_view input;
        std::string_view count;
    };
    for (auto const& [input, count] :
         std::initializer_list<Case>{{"(a{99999999999999999999})", "99999999999999999999"},
                                     {"(a{99999999999999999999,})", "99999999999999999999"},
                                     {"(a{1,99999999999999999999})", "99999999999999999999"},
                                     {"(a{2147483648})", "2147483648"},
                                     {"(a\\{1}{4294967297})", "4294967297"},
                                     {"([a]{4294967297})", "4294967297"}}) {
        auto const message = refusal(input, default_options);
        EXPECT_TRUE(message.ends_with(": repetition count {" + std::string(count) + "} is too large"))
            << message;
    }
    // The largest int is a count std::regex reads; it refuses the automaton so many copies would need.
    auto const largest = refusal("(a{2147483647})", default_options);
    EXPECT_FALSE(largest.empty() || largest.find("repetition count") != std::string::npos) << largest;
}

TEST(Component, ShortcutsAndTheTestMatcherAgreeWithTheRegularExpression) {
    struct Case {
        std::string_view input;
        PatternOptions options;
    };
    auto ignoring_case = pathname_options;
    ignoring_case.ignore_case = true;
    std::vector<std::string> const inputs = {"",         "/",      "/books",      "/BOOKS",   "/books/",
                                             "/books/1", "/a/b/c", "line\nbreak", "cr\rhere", "/x\xC3\xA9"};
    for (auto const& [pattern, options] : std::initializer_list<Case>{{"*", pathname_options},
                                                                      {"*", ignoring_case},
                                                                      {"", pathname_options},
                                                                      {"", ignoring_case},
                                                                      {"/books", pathname_options},
                                                                      {"/books", ignoring_case},
                                                                      {"/books/*", pathname_options},
                                                                      {"/:id+", pathname_options},
                                                                      {"(a)\\1", default_options}}) {
        auto const component = compile(pattern, options);
        auto flags = std::regex::ECMAScript;
        if (options.ignore_case)
            flags |= std::regex::icase;
        std::regex const reference(component.regular_expression_string(), flags);
        for (auto const& input : inputs) {
            std::smatch match;
            auto const expected = std::regex_match(input, match, reference);
            EXPECT_EQ(component.test(input), expected) << pattern << " on " << input;
            auto const exec_result = component.exec(input);
            ASSERT_EQ(exec_result.has_value(), expected) << pattern << " on " << input;
            if (!expected)
                continue;
            ASSERT_EQ(exec_result->size(), match.size() - 1);
            for (std::size_t index = 1; index < match.size(); ++index) {
                EXPECT_EQ((*exec_result)[index - 1], match[index].matched
                                                         ? std::optional<std::string>(match[index].str())
                                                         : std::nullopt);
            }
        }
    }
}

TEST(Component, TestsLongInputWithoutExhaustingTheStack) {
    // Long enough that a matcher recursing once per code point runs out of stack.
    std::string const middle(200'000, 'b');
    auto const component = compile("/a/*/z");
    EXPECT_TRUE(component.test("/a/" + middle + "/z"));
    EXPECT_FALSE(component.test("/a/" + middle + "/y"));
    EXPECT_TRUE(compile("*").test(middle));
}

TEST(Component, NamesEachGroupValueAndLeavesUnmatchedGroupsWithoutOne) {
    auto const component = compile("/:first/:second?");
    auto const exec_result = component.exec("/a");
    ASSERT_TRUE(exec_result.has_value());
    auto const result = component.create_a_component_match_result("/a", *exec_result);
    EXPECT_EQ(result.input, "/a");
    EXPECT_EQ(result.groups, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                                 {"first", "a"}, {"second", std::nullopt}}));
}

TEST(Component, LeavesAnOptionalGroupThatMatchedNothingWithoutValue) {
    // As in ECMAScript, where an optional group's iteration may not match the empty string.
    auto const component = compile("*{}**?");
    EXPECT_EQ(component.exec("foo"), (GroupValues{"foo", std::nullopt}));
    EXPECT_EQ(compile("(a*)?").exec(""), (GroupValues{std::nullopt}));
    EXPECT_EQ(compile("(a*)?").exec("aa"), (GroupValues{"aa"}));
    // A prefix makes the optional iteration match something, so the group inside may be empty.
    EXPECT_EQ(compile("/foo/*?").exec("/foo/"), (GroupValues{""}));
    EXPECT_EQ(compile("/foo/*?").exec("/foo"), (GroupValues{std::nullopt}));
}

TEST(Component, KnowsWhetherAGroupHasARegularExpressionOfItsOwn) {
    EXPECT_TRUE(compile("/(\\d+)").has_regexp_groups());
    EXPECT_TRUE(compile("/:id(\\d+)").has_regexp_groups());
    // These regexps are just the wildcards.
    EXPECT_FALSE(compile("/(.*)/([^\\/]+?)").has_regexp_groups());
    EXPECT_FALSE(compile("/:id/*").has_regexp_groups());
}

TEST(Component, FindsWhetherAProtocolCouldBeSpecial) {
    for (auto const* protocol : {"https", "http{s}?", "*", "(wss?)", "f:x(ile|tp)"})
        EXPECT_TRUE(protocol_component_matches_a_special_scheme(compile(protocol, default_options)))
            << protocol;
    for (auto const* protocol : {"data", "ftps", "http{s}+x", ""})
        EXPECT_FALSE(protocol_component_matches_a_special_scheme(compile(protocol, default_options)))
            << protocol;
}

} // namespace
} // namespace trellis::url::pattern
