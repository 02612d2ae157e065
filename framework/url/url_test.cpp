#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <framework/url/url.h>

namespace trellis::url {
namespace {

// Cases are numbered, as CTest names tests after them and the inputs repeat and hold any character.
auto const case_name = [](auto const& info) { return "case" + std::to_string(info.index); };

struct Components {
    char const* input;
    char const* href;
    char const* origin;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    char const* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

void PrintTo(Components const& components, std::ostream* os) {
    *os << components.input;
}

// What the shell and the access checks read off an address.
Components const component_cases[] = {
    {"https://App.Velmoranth.VN:443/dashboard?x=1#top", "https://app.velmoranth.vn/dashboard?x=1#top",
     "https://app.velmoranth.vn", "app.velmoranth.vn", std::nullopt, "/dashboard", "x=1", "top"},
    {"http://localhost:17000", "http://localhost:17000/", "http://localhost:17000", "localhost", 17000, "/",
     std::nullopt, std::nullopt},
    {"https://app.velmoranth.vn./", "https://app.velmoranth.vn./", "https://app.velmoranth.vn.",
     "app.velmoranth.vn.", std::nullopt, "/", std::nullopt, std::nullopt},
    {"https://faß.example/", "https://xn--fa-hia.example/", "https://xn--fa-hia.example",
     "xn--fa-hia.example", std::nullopt, "/", std::nullopt, std::nullopt},
    {"http://0x7f.1/", "http://127.0.0.1/", "http://127.0.0.1", "127.0.0.1", std::nullopt, "/", std::nullopt,
     std::nullopt},
    {"https://[0:0::1]:8443/a/./b/../c", "https://[::1]:8443/a/c", "https://[::1]:8443", "[::1]", 8443,
     "/a/c", std::nullopt, std::nullopt},
    {"https://a/?#", "https://a/?#", "https://a", "a", std::nullopt, "/", "", ""},
    {"file:///C:/Users/../..", "file:///C:/", "null", "", std::nullopt, "/C:/", std::nullopt, std::nullopt},
    {"mailto:someone@example.com", "mailto:someone@example.com", "null", std::nullopt, std::nullopt,
     "someone@example.com", std::nullopt, std::nullopt},
    {"data:text/plain,hi there", "data:text/plain,hi there", "null", std::nullopt, std::nullopt,
     "text/plain,hi there", std::nullopt, std::nullopt},
    {"blob:https://app.velmoranth.vn:8443/0d1e", "blob:https://app.velmoranth.vn:8443/0d1e",
     "https://app.velmoranth.vn:8443", std::nullopt, std::nullopt, "https://app.velmoranth.vn:8443/0d1e",
     std::nullopt, std::nullopt},
    {"blob:ws://example.org/", "blob:ws://example.org/", "null", std::nullopt, std::nullopt,
     "ws://example.org/", std::nullopt, std::nullopt},
    {"jyv://localhost/index.html", "jyv://localhost/index.html", "null", "localhost", std::nullopt,
     "/index.html", std::nullopt, std::nullopt},
};

class WhatwgUrlComponents : public testing::TestWithParam<Components> {};

TEST_P(WhatwgUrlComponents, AreReadOff) {
    auto const& expected = GetParam();
    auto const url = Url::parse(expected.input);
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->href(), expected.href);
    EXPECT_EQ(url->origin(), expected.origin);
    EXPECT_EQ(url->host(), expected.host);
    EXPECT_EQ(url->port(), expected.port);
    EXPECT_EQ(url->path(), expected.path);
    EXPECT_EQ(url->query(), expected.query);
    EXPECT_EQ(url->fragment(), expected.fragment);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlComponents, testing::ValuesIn(component_cases), case_name);

TEST(WhatwgUrl, ApiGettersWriteTheDelimiters) {
    auto const url = Url::parse("HTTPS://user:pa%20ss@Example.com:8080/p/q?s=1#f");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pa%20ss");
    EXPECT_EQ(url->host_and_port(), "example.com:8080");
    EXPECT_EQ(url->hostname(), "example.com");
    EXPECT_EQ(url->port_text(), "8080");
    EXPECT_EQ(url->pathname(), "/p/q");
    EXPECT_EQ(url->search(), "?s=1");
    EXPECT_EQ(url->hash(), "#f");

    auto const bare = Url::parse("sc:opaque");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->host_and_port(), "");
    EXPECT_EQ(bare->hostname(), "");
    EXPECT_EQ(bare->port_text(), "");
    EXPECT_EQ(bare->search(), "");
    EXPECT_EQ(bare->hash(), "");
    EXPECT_TRUE(bare->record().has_opaque_path());
}

TEST(WhatwgUrl, ResolvesAgainstABase) {
    auto const url = Url::parse("../x?y", "https://app.velmoranth.vn/a/b/c");
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->href(), "https://app.velmoranth.vn/a/x?y");

    auto const base = Url::parse("file:///C:/dir/file").release_value();
    auto const sibling = Url::parse("other", &base);
    ASSERT_TRUE(sibling.has_value());
    EXPECT_EQ(sibling->href(), "file:///C:/dir/other");
}

struct Failure {
    char const* input;
    char const* base; // null: no base
    char const* kind; // how the message begins
};

Failure const failure_cases[] = {
    {"", nullptr, "missing-scheme-non-relative-URL:"},
    {"dashboard", nullptr, "missing-scheme-non-relative-URL:"},
    {"dashboard", "mailto:x", "missing-scheme-non-relative-URL:"},
    {"https://", nullptr, "host-missing:"},
    {"https://user@/", nullptr, "host-missing:"},
    {"https://example.com:65536/", nullptr, "port-out-of-range:"},
    {"https://example.com:99999999999999999999/", nullptr, "port-out-of-range:"},
    {"https://example.com:7z/", nullptr, "port-invalid:"},
    {"https://ex ample.org/", nullptr, "domain-invalid-code-point:"},
    {"https://exa%23mple.org/", nullptr, "domain-invalid-code-point:"},
    {"https://\xFF.example/", nullptr, "domain-to-ASCII:"},
    {"https://%FF.example/", nullptr, "domain-to-ASCII:"},
    {"https://\xE2\x80\x8D.example/", nullptr, "domain-to-ASCII:"},
    {"https://[::1/", nullptr, "IPv6-unclosed:"},
    {"https://[1::1::1]/", nullptr, "IPv6-multiple-compression:"},
    {"https://[ffff::127.0.0.4000]/", nullptr, "IPv4-in-IPv6-out-of-range-part:"},
    {"https://1.2.3.4.5/", nullptr, "IPv4-too-many-parts:"},
    {"https://test.42/", nullptr, "IPv4-non-numeric-part:"},
    {"https://256.0.0.1/", nullptr, "IPv4-out-of-range-part:"},
    {"https://99999999999999999999999/", nullptr, "IPv4-out-of-range-part:"},
    {"foo://exa[mple.org/", nullptr, "host-invalid-code-point:"},
    {"x", "not a base", "Invalid base URL: missing-scheme-non-relative-URL:"},
};

void PrintTo(Failure const& failure, std::ostream* os) {
    *os << failure.input;
}

class WhatwgUrlFailures : public testing::TestWithParam<Failure> {};

TEST_P(WhatwgUrlFailures, NameWhatFailed) {
    auto const& failure = GetParam();
    auto const url = failure.base ? Url::parse(failure.input, failure.base) : Url::parse(failure.input);
    ASSERT_FALSE(url.has_value()) << "parsed as " << url->href();
    EXPECT_TRUE(url.error().message.starts_with(failure.kind)) << url.error().message;
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlFailures, testing::ValuesIn(failure_cases), case_name);

struct Bytes {
    std::string input;
    char const* href;
};

// Input that is not UTF-8 reads as U+FFFD per malformed sequence, and parsing stops at the input's end.
Bytes const byte_cases[] = {
    {"https://a/\xC3(", "https://a/%EF%BF%BD("},
    {"https://a/\xE2\x82", "https://a/%EF%BF%BD"},
    {"https://a/?\xF0\x9F\x98", "https://a/?%EF%BF%BD"},
    {"https://a/#\xED\xA0\x80", "https://a/#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"https://a/\xC0\xAF", "https://a/%EF%BF%BD%EF%BF%BD"},
    {"sc:\xF8", "sc:%EF%BF%BD"},
    {std::string("https://a/b\0c", 13), "https://a/b%00c"},
    {" \t\nhttps://a/\x01 ", "https://a/"},
};

void PrintTo(Bytes const& bytes, std::ostream* os) {
    *os << testing::PrintToString(bytes.input);
}

class WhatwgUrlBytes : public testing::TestWithParam<Bytes> {};

TEST_P(WhatwgUrlBytes, AreDecodedFirst) {
    auto const url = Url::parse(GetParam().input);
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlBytes, testing::ValuesIn(byte_cases), case_name);

} // namespace
} // namespace trellis::url
