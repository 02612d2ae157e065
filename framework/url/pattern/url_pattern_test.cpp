#include <gtest/gtest.h>

#include <framework/url/pattern/url_pattern.h>
#include <framework/url/pattern/url_pattern_impl.h>

namespace trellis::url::pattern {
namespace {

Url address(std::string_view text) {
    auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return std::move(url.value());
}

// A service origin as the permission tables compile it: the constructor string, with query, fragment
// and an open path widened to "*".
UrlPattern service_origin(std::string_view text) {
    auto init = UrlPattern::parse_constructor_string(text);
    EXPECT_TRUE(init.has_value()) << text;
    for (auto* component : {&init->search, &init->hash, &init->pathname}) {
        if (!*component || (*component)->empty() || (component == &init->pathname && *component == "/"))
            *component = "*";
    }
    auto pattern = UrlPattern::create(init.value());
    EXPECT_TRUE(pattern.has_value()) << text << ": " << (pattern ? "" : pattern.error().message);
    return std::move(pattern.value());
}

TEST(UrlPattern, SplitsAnOriginIntoItsComponents) {
    auto const init = UrlPattern::parse_constructor_string("https://app.example.vn");
    ASSERT_TRUE(init.has_value());
    Init expected;
    expected.protocol = "https";
    expected.hostname = "app.example.vn";
    expected.port = "";
    EXPECT_EQ(init.value(), expected);

    auto const pattern = service_origin("https://app.example.vn");
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.username(), "*");
    EXPECT_EQ(pattern.password(), "*");
    EXPECT_EQ(pattern.hostname(), "app.example.vn");
    EXPECT_EQ(pattern.port(), "");
    EXPECT_EQ(pattern.pathname(), "*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
}

TEST(UrlPattern, MatchesExactlyTheOriginOnItsDefaultPort) {
    auto const pattern = service_origin("https://app.example.vn");
    struct Case {
        std::string_view address;
        bool matches;
    };
    for (auto const& [text, matches] : std::initializer_list<Case>{
             {"https://app.example.vn", true},
             {"https://app.example.vn/", true},
             {"https://app.example.vn:443/a/b?q=1#top", true},
             {"https://APP.Example.VN/login", true},
             {"https://user:secret@app.example.vn/", true},
             {"https://app.example.vn./", false},
             {"http://app.example.vn/", false},
             {"wss://app.example.vn/", false},
             {"https://app.example.vn:8443/", false},
             {"https://app.example.vn:80/", false},
             {"https://sub.app.example.vn/", false},
             {"https://app.example.vn.evil.example/", false},
             {"https://evil.example/app.example.vn", false},
             {"https://evil.example/?https://app.example.vn", false},
         }) {
        EXPECT_EQ(pattern.test(address(text)), matches) << text;
    }
}

TEST(UrlPattern, KeepsAnExplicitPathOfTheOrigin) {
    auto const pattern = service_origin("https://app.example.vn/portal/*");
    EXPECT_TRUE(pattern.test(address("https://app.example.vn/portal/home")));
    EXPECT_FALSE(pattern.test(address("https://app.example.vn/other")));
}

TEST(UrlPattern, CopiesShareOneCompiledPattern) {
    auto const original = service_origin("https://app.example.vn");
    auto const copy = original;
    EXPECT_EQ(&copy.impl(), &original.impl());
    EXPECT_TRUE(copy.test(address("https://app.example.vn/")));
}

TEST(UrlPattern, TestsALongAddressWithoutExhaustingTheStack) {
    auto const pattern = UrlPattern::create("https://app.example.vn/a/*/z");
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    std::string const middle(200'000, 'b');
    EXPECT_TRUE(pattern->test(address("https://app.example.vn/a/" + middle + "/z?" + middle)));
    EXPECT_FALSE(pattern->test(address("https://app.example.vn/a/" + middle + "/y")));
}

TEST(UrlPattern, SaysWhyAPatternIsRefused) {
    struct Case {
        std::string_view input;
        std::string_view message;
    };
    for (auto const& [input, message] : std::initializer_list<Case>{
             {"/app/*", "Relative constructor string \"/app/*\" needs a base URL"},
             {"https://example.com/:id/:id", "Duplicate name \"id\" in pattern \"/:id/:id\""},
             {"https://example.com/(a(b))",
              "Invalid pattern \"/(a(b))\" at index 1: a capturing group inside a regexp group"},
             {"https://example.com/(\\q)",
              "Invalid regular expression /^(?:\\/(\\q))$/ in pattern \"/(\\q)\": invalid escape \"\\q\""},
             {"https://exa mple.com", "Invalid hostname \"exa mple.com\" in pattern: "},
             {"https://example.com:99999", "Invalid port \"99999\" in pattern: "},
             {"caf\u00E9://x", "Invalid protocol \"caf\u00E9\" in pattern: "},
         }) {
        auto const pattern = UrlPattern::create(input);
        ASSERT_FALSE(pattern.has_value()) << input;
        EXPECT_EQ(pattern.error().message.substr(0, message.size()), message) << input;
    }
    auto const relative_to_nothing = UrlPattern::create("/x", "not a url");
    ASSERT_FALSE(relative_to_nothing.has_value());
    EXPECT_TRUE(relative_to_nothing.error().message.starts_with("Invalid base URL \"not a url\": "))
        << relative_to_nothing.error().message;
}

Init hostname_pattern(std::string_view hostname) {
    Init init;
    init.hostname = std::string(hostname);
    return init;
}

// Whether a hostname is an IPv6 address is judged by how its pattern string starts, and "[" alone is too
// short for one: written as "\[" or "{[}" it must be refused as well, not normalised to a lone "[" that
// does not compile again.
TEST(UrlPattern, JudgesAHostnameAsIpv6ByItsNormalisedPatternString) {
    struct Case {
        std::string_view hostname;
        std::optional<std::string_view> pattern_string; // none: refused
    };
    for (auto const& [hostname, pattern_string] : std::initializer_list<Case>{{"[", std::nullopt},
                                                                              {"\\[", std::nullopt},
                                                                              {"{[}", std::nullopt},
                                                                              {"\\[*", "[*"},
                                                                              {"{[}:a", "[:a"},
                                                                              {"[\\:\\:AB]", "[\\:\\:ab]"}}) {
        auto const pattern = UrlPattern::create(hostname_pattern(hostname));
        if (!pattern_string) {
            ASSERT_FALSE(pattern.has_value()) << hostname << " compiled to " << pattern->hostname();
            EXPECT_TRUE(pattern.error().message.starts_with("Invalid hostname \"[\" in pattern"))
                << pattern.error().message;
            continue;
        }
        ASSERT_TRUE(pattern.has_value()) << hostname << ": " << pattern.error().message;
        EXPECT_EQ(pattern->hostname(), *pattern_string) << hostname;
        EXPECT_TRUE(UrlPattern::create(hostname_pattern(pattern->hostname())).has_value()) << hostname;
    }
}

TEST(UrlPattern, IgnoresCaseOnlyWhereAsked) {
    auto const exact = UrlPattern::create("https://example.com/Docs/*");
    auto const ignoring = UrlPattern::create("https://example.com/Docs/*", std::nullopt, Options{true});
    ASSERT_TRUE(exact.has_value() && ignoring.has_value());
    EXPECT_FALSE(exact->test(address("https://example.com/DOCS/a")));
    EXPECT_TRUE(ignoring->test(address("https://example.com/DOCS/a")));
    // The host is compared as the parser wrote it, lower case, whatever the option.
    EXPECT_TRUE(exact->test(address("https://EXAMPLE.com/Docs/a")));
}

} // namespace
} // namespace trellis::url::pattern
