#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <framework/url/parser.h>
#include <framework/url/punycode.h>

namespace trellis::url {
namespace {

// Cases are numbered, as CTest names tests after them and the inputs repeat and hold any character.
auto const case_name = [](auto const& info) { return "case" + std::to_string(info.index); };

struct Domain {
    char const* input;
    std::optional<char const*> lenient; // beStrict false, as the host parser runs it; null: failure
    std::optional<char const*> strict;  // beStrict true
};

void PrintTo(Domain const& domain, std::ostream* os) {
    *os << domain.input;
}

std::string const long_label(64, 'a');

Domain const domain_cases[] = {
    {"Example.COM", "example.com", "example.com"},
    {"example.com.", "example.com.", "example.com."},
    {"\xE2\x98\x95.example", "xn--53h.example", "xn--53h.example"},
    {"Fa\xC3\x9F.de", "xn--fa-hia.de", "xn--fa-hia.de"},
    // CheckHyphens only when strict.
    {"ab--c", "ab--c", std::nullopt},
    {"-x.example", "-x.example", std::nullopt},
    {"x-.example", "x-.example", std::nullopt},
    // UseSTD3ASCIIRules only when strict.
    {"a_b.example", "a_b.example", std::nullopt},
    // VerifyDnsLength only when strict.
    {"a..b", "a..b", std::nullopt},
    {"", std::nullopt, std::nullopt},
    // Malformed A-labels: kept in an ASCII domain unless strict, failing beside non-ASCII labels.
    {"xn--a.example", "xn--a.example", std::nullopt},
    {"XN--ZCA.example", "xn--zca.example", "xn--zca.example"},
    {"xn--a.\xC3\x9F", std::nullopt, std::nullopt},
    {"xn---abc.\xC3\x9F", std::nullopt, std::nullopt},
    // The Bidi Rule for every label of a domain with right-to-left text.
    {"1.\xD9\x8A", std::nullopt, std::nullopt},
    {"a.\xD9\x8A", "a.xn--mhb", "a.xn--mhb"},
    // CheckJoiners: ZWNJ after a virama is allowed, alone it is not.
    {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8C", "xn--11b6iv14e", "xn--11b6iv14e"},
    {"a\xE2\x80\x8C"
     "b",
     std::nullopt, std::nullopt},
    // A combining mark cannot begin a label.
    {"\xCC\x81"
     "a",
     std::nullopt, std::nullopt},
    // Forbidden domain code points fail even where UTS 46 allows them.
    {"a%b", std::nullopt, std::nullopt},
    {"www.lookout.net\xE2\xA9\xB4"
     "80",
     std::nullopt, std::nullopt},
};

class WhatwgUrlDomainToAscii : public testing::TestWithParam<Domain> {};

TEST_P(WhatwgUrlDomainToAscii, FollowsBeStrict) {
    auto const& domain = GetParam();
    auto const lenient = domain_to_ascii(domain.input, false);
    auto const strict = domain_to_ascii(domain.input, true);
    if (domain.lenient)
        EXPECT_EQ(lenient.has_value() ? lenient.value() : lenient.error().message, *domain.lenient);
    else
        EXPECT_FALSE(lenient.has_value()) << lenient.value();
    if (domain.strict)
        EXPECT_EQ(strict.has_value() ? strict.value() : strict.error().message, *domain.strict);
    else
        EXPECT_FALSE(strict.has_value()) << strict.value();
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlDomainToAscii, testing::ValuesIn(domain_cases), case_name);

TEST(WhatwgUrlDomainToAscii, LengthLimitsOnlyWhenStrict) {
    EXPECT_TRUE(domain_to_ascii(long_label + ".example", false).has_value());
    EXPECT_FALSE(domain_to_ascii(long_label + ".example", true).has_value());
    std::string const exactly_63 = long_label.substr(1);
    EXPECT_TRUE(domain_to_ascii(exactly_63 + ".example", true).has_value());
}

struct Punycode {
    std::u32string label;
    char const* encoded;
};

void PrintTo(Punycode const& punycode, std::ostream* os) {
    *os << punycode.encoded;
}

Punycode const punycode_cases[] = {
    {U"b\u00FCcher", "bcher-kva"}, {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {U"-\u2020", "--xhn"},         {U"a\u00E9b\u00E9c", "abc-bmab"},
    {U"\U0001F600", "e28h"},
};

class WhatwgUrlPunycodeVectors : public testing::TestWithParam<Punycode> {};

TEST_P(WhatwgUrlPunycodeVectors, RoundTrip) {
    EXPECT_EQ(punycode_encode(GetParam().label), GetParam().encoded);
    EXPECT_EQ(punycode_decode(GetParam().encoded), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlPunycodeVectors, testing::ValuesIn(punycode_cases), case_name);

TEST(WhatwgUrlPunycode, RejectsMalformedText) {
    for (char const* text : {"-abc", "ab=", "99999999999", "99999999999a", "zzzzzzzzzzzzzzzzzz", "ls8h="})
        EXPECT_EQ(punycode_decode(text), std::nullopt) << text;
}

} // namespace
} // namespace trellis::url
