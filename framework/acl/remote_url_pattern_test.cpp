#include <gtest/gtest.h>

#include <framework/acl/remote_url_pattern.h>

namespace trellis::acl {
namespace {

struct PatternCase {
    char const* pattern;
    char const* address;
    bool matches;
};

void PrintTo(PatternCase const& row, std::ostream* out) {
    *out << row.pattern << " against " << row.address;
}

class RemoteUrlPatternMatches : public testing::TestWithParam<PatternCase> {};

TEST_P(RemoteUrlPatternMatches, TheWholeParsedAddress) {
    auto const& row = GetParam();
    auto const pattern = RemoteUrlPattern::compile(row.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(pattern->text(), row.pattern);
    auto const address = url::Url::parse(row.address);
    ASSERT_TRUE(address.has_value()) << address.error().message;
    EXPECT_EQ(pattern->matches(*address), row.matches);
}

INSTANTIATE_TEST_SUITE_P(BareOrigin, RemoteUrlPatternMatches,
                         testing::Values(
                             // Path, query, fragment and user information are left open.
                             PatternCase{"https://example.com", "https://example.com", true},
                             PatternCase{"https://example.com", "https://example.com/a/b?q=1#frag", true},
                             PatternCase{"https://example.com", "https://user:secret@example.com/x", true},
                             // The parsed address drops the default port, so ":443" is the same page.
                             PatternCase{"https://example.com", "https://example.com:443/x", true},
                             PatternCase{"https://example.com", "https://EXAMPLE.com/", true},
                             // Scheme, host and port stay exact.
                             PatternCase{"https://example.com", "http://example.com/", false},
                             PatternCase{"https://example.com", "https://example.com:8443/", false},
                             PatternCase{"https://example.com", "https://www.example.com/", false},
                             PatternCase{"https://example.com", "https://example.com./", false},
                             PatternCase{"https://example.com", "https://example.com.evil.test/", false},
                             PatternCase{"https://example.com", "wss://example.com/", false}));

INSTANTIATE_TEST_SUITE_P(
    WrittenParts, RemoteUrlPatternMatches,
    testing::Values(
        // A lone "/" means the whole site, not only its root page.
        PatternCase{"https://example.com/", "https://example.com/deep/page?x#y", true},
        // A path, query or port that is written stays as written.
        PatternCase{"https://example.com/app/*", "https://example.com/app/x", true},
        PatternCase{"https://example.com/app/*", "https://example.com/other", false},
        PatternCase{"https://example.com/app/x?q=1", "https://example.com/app/x?q=1", true},
        PatternCase{"https://example.com/app/x?q=1", "https://example.com/app/x?q=2", false},
        PatternCase{"https://example.com:8443", "https://example.com:8443/x", true},
        PatternCase{"https://example.com:8443", "https://example.com/x", false},
        PatternCase{"https://user@example.com", "https://user@example.com/", true},
        PatternCase{"https://user@example.com", "https://other@example.com/", false},
        PatternCase{"https://user@example.com", "https://example.com/", false},
        PatternCase{"https://example.com/#top", "https://example.com/x#top", true},
        PatternCase{"https://example.com/#top", "https://example.com/x#end", false},
        // Patterns beyond fixed text and lone wildcards.
        PatternCase{"https://*.example.com", "https://www.example.com/x", true},
        PatternCase{"https://*.example.com", "https://example.org/", false},
        PatternCase{"https://example.com/:section/*", "https://example.com/docs/x", true},
        PatternCase{"https://example.com/:section/*", "https://example.com/docs", false},
        PatternCase{"https://example.com:(8443|9443)", "https://example.com:9443/", true},
        PatternCase{"https://example.com:(8443|9443)", "https://example.com/", false}));

TEST(RemoteUrlPattern, CarriesTheParserMessageWhenTheTextDoesNotParse) {
    auto const pattern = RemoteUrlPattern::compile("https://example.com/(");
    ASSERT_FALSE(pattern.has_value());
    EXPECT_FALSE(pattern.error().message.empty());
}

TEST(RemoteUrlPattern, CopiesShareTheCompiledPattern) {
    auto const pattern = RemoteUrlPattern::compile("https://example.com");
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    auto const copy = *pattern;
    EXPECT_EQ(&copy.text(), &pattern->text());
    EXPECT_EQ(copy, *pattern);
}

} // namespace
} // namespace trellis::acl
