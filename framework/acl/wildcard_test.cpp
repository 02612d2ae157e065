#include <gtest/gtest.h>

#include <framework/acl/wildcard.h>

namespace trellis::acl {
namespace {

struct LabelCase {
    char const* pattern;
    std::string_view label;
    bool matches;
};

void PrintTo(LabelCase const& row, std::ostream* out) {
    // A NUL in a test's name would cut it short.
    *out << "pattern \"" << row.pattern << "\" label \"";
    for (char const c : row.label)
        *out << (c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1));
    *out << "\"";
}

class LabelMatches : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelMatches, OverTheWholeLabelAndCaseSensitively) {
    auto const& row = GetParam();
    EXPECT_EQ(label_matches(row.pattern, row.label), row.matches) << row.pattern << " / " << row.label;
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelMatches,
    testing::Values(LabelCase{"main", "main", true}, LabelCase{"main", "Main", false},
                    LabelCase{"main", "main2", false}, LabelCase{"main", "mai", false},
                    LabelCase{"main", "", false}, LabelCase{"", "", true}, LabelCase{"*", "", true},
                    LabelCase{"*", "any label", true}, LabelCase{"ma*", "main", true},
                    LabelCase{"ma*", "xmain", false}, LabelCase{"m?in", "main", true},
                    LabelCase{"m?in", "min", false}, LabelCase{"[lm]ain", "main", true},
                    LabelCase{"[!m]ain", "main", false}, LabelCase{"[a-z]*", "Main", false},
                    // "\" quotes the next character, so the pattern is the literal label "*".
                    LabelCase{"\\*", "*", true}, LabelCase{"\\*", "x", false},
                    // With no flags, "/" and a leading "." are ordinary characters for "*".
                    LabelCase{"*", "a/b", true}, LabelCase{"*", ".hidden", true},
                    // A NUL inside the label must not cut it short to something that matches.
                    LabelCase{"ma*", "ma\0in"sv, false}, LabelCase{"main", "main\0"sv, false}));

} // namespace
} // namespace trellis::acl
