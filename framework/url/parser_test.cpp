// The basic URL parser with a state override, as the URL API setters and URL Pattern use it.

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <framework/url/parser.h>

namespace trellis::url {
namespace {

// Cases are numbered, as CTest names tests after them and the inputs repeat and hold any character.
auto const case_name = [](auto const& info) { return "case" + std::to_string(info.index); };

struct Override {
    char const* url;
    State state;
    char const* input;
    std::optional<char const*> href; // null: failure, and the URL is left as it was
};

void PrintTo(Override const& override, std::ostream* os) {
    *os << override.url << " <- " << override.input;
}

Override const override_cases[] = {
    // Scheme: only between special schemes or between other schemes, and a default port goes.
    {"http://a:443/", State::SchemeStart, "https:", "https://a/"},
    {"http://a/", State::SchemeStart, "mailto:", "http://a/"},
    {"sc://a/", State::SchemeStart, "https:", "sc://a/"},
    {"http://u@a/", State::SchemeStart, "file:", "http://u@a/"},
    {"file:///x", State::SchemeStart, "http:", "file:///x"},
    {"http://a/", State::SchemeStart, "1http:", std::nullopt},
    {"http://a/", State::SchemeStart, "ht tp:", std::nullopt},
    {"http://a/", State::SchemeStart, "wss", std::nullopt},
    // Host and hostname: parsed like any host; the hostname takes no port.
    {"https://a/", State::Hostname, "b.example", "https://b.example/"},
    {"https://a/", State::Hostname, "Fa\xC3\x9F.Example/path", "https://xn--fa-hia.example/"},
    {"https://a/", State::Hostname, "b:8080", std::nullopt},
    {"https://a/", State::Hostname, "", std::nullopt},
    {"https://a/", State::Hostname, "exa mple", std::nullopt},
    {"https://a/", State::Host, "b:8080", "https://b:8080/"},
    {"https://a:8080/", State::Host, "", std::nullopt},
    {"sc://u@a/", State::Host, "", std::nullopt},
    {"sc://a/", State::Host, "", "sc:///"},
    {"file://a/x", State::Hostname, "localhost", "file:///x"},
    // Port: leading digits count; the default port is no port.
    {"https://a/", State::Port, "8080", "https://a:8080/"},
    {"https://a:8080/", State::Port, "443", "https://a/"},
    {"https://a/", State::Port, "8080abc", "https://a:8080/"},
    {"https://a/", State::Port, "abc", std::nullopt},
    {"https://a/", State::Port, "65536", std::nullopt},
    // Path: "?" and "#" are part of it; a URL without a host keeps an empty segment.
    {"https://a/x/y", State::PathStart, "/b/../c d", "https://a/c%20d"},
    {"https://a/x", State::PathStart, "?q#f", "https://a/%3Fq%23f"},
    {"sc:/x", State::PathStart, "", "sc:/"},
    {"mailto:x", State::OpaquePath, "a b ?c", "mailto:a b%20?c"},
    // Query and fragment: "#" stays in the query; special queries also encode "'".
    {"https://a/?x", State::Query, "a b'#c", "https://a/?a%20b%27%23c"},
    {"sc:x?y", State::Query, "'", "sc:x?'"},
    {"https://a/#x", State::Fragment, "a b`#", "https://a/#a%20b%60#"},
};

// What the URL API setters do before they run the parser.
void prepare(UrlRecord& url, State state) {
    if (state == State::PathStart)
        url.path_segments.clear();
    if (state == State::OpaquePath)
        url.opaque_path = std::string();
    if (state == State::Query)
        url.query = std::string();
    if (state == State::Fragment)
        url.fragment = std::string();
}

class WhatwgUrlStateOverride : public testing::TestWithParam<Override> {};

TEST_P(WhatwgUrlStateOverride, ChangesTheUrlInPlace) {
    auto const& override = GetParam();
    auto parsed = basic_parse(override.url);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    UrlRecord url = parsed.release_value();
    prepare(url, override.state);
    UrlRecord const before = url;

    auto const result = basic_parse_with_override(override.input, url, override.state);
    if (!override.href) {
        EXPECT_FALSE(result.has_value()) << serialize(url);
        EXPECT_EQ(url, before);
        return;
    }
    EXPECT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(serialize(url), *override.href);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlStateOverride, testing::ValuesIn(override_cases), case_name);

TEST(WhatwgUrlParser, SetsCredentialsPercentEncoded) {
    auto url = basic_parse("http://a/").release_value();
    set_the_username(url, "us er@x");
    set_the_password(url, "p:w/d\xE2\x82\xAC");
    EXPECT_EQ(serialize(url), "http://us%20er%40x:p%3Aw%2Fd%E2%82%AC@a/");
}

TEST(WhatwgUrlParser, SerialisesWithoutFragment) {
    auto const url = basic_parse("https://a/b?c#d").release_value();
    EXPECT_EQ(serialize(url, ExcludeFragment::Yes), "https://a/b?c");
}

TEST(WhatwgUrlParser, KeepsAPathThatLooksLikeAnAuthority) {
    // Re-parsing "web+demo://not-a-host/" would make a host out of a path segment.
    auto const url = basic_parse("web+demo:/.//not-a-host/").release_value();
    EXPECT_FALSE(url.host.has_value());
    EXPECT_EQ(serialize(url), "web+demo:/.//not-a-host/");
    EXPECT_EQ(serialize_path(url), "//not-a-host/");
}

} // namespace
} // namespace trellis::url
