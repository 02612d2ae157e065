#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <framework/url/percent_encoding.h>

namespace trellis::url {
namespace {

auto const case_name = [](auto const& info) { return "case" + std::to_string(info.index); };

struct Encoding {
    PercentEncodeSet set;
    SpaceAsPlus space_as_plus;
    char const* expected;
};

void PrintTo(Encoding const& encoding, std::ostream* os) {
    *os << encoding.expected;
}

// One input through every set: each set's own characters show where it differs from its neighbours.
constexpr char const* sample = "a \"#'<>?`^{}/:;=@[\\]|$%&+,!()*~-._\x01\xC3\xA9";

Encoding const encoding_cases[] = {
    {PercentEncodeSet::C0Control, SpaceAsPlus::No, "a \"#'<>?`^{}/:;=@[\\]|$%&+,!()*~-._%01%C3%A9"},
    {PercentEncodeSet::Fragment, SpaceAsPlus::No, "a%20%22#'%3C%3E?%60^{}/:;=@[\\]|$%&+,!()*~-._%01%C3%A9"},
    {PercentEncodeSet::Query, SpaceAsPlus::No, "a%20%22%23'%3C%3E?`^{}/:;=@[\\]|$%&+,!()*~-._%01%C3%A9"},
    {PercentEncodeSet::SpecialQuery, SpaceAsPlus::No,
     "a%20%22%23%27%3C%3E?`^{}/:;=@[\\]|$%&+,!()*~-._%01%C3%A9"},
    {PercentEncodeSet::Path, SpaceAsPlus::No,
     "a%20%22%23'%3C%3E%3F%60%5E%7B%7D/:;=@[\\]|$%&+,!()*~-._%01%C3%A9"},
    {PercentEncodeSet::Userinfo, SpaceAsPlus::No,
     "a%20%22%23'%3C%3E%3F%60%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C$%&+,!()*~-._%01%C3%A9"},
    // The component set encodes like encodeURIComponent().
    {PercentEncodeSet::Component, SpaceAsPlus::No,
     "a%20%22%23'%3C%3E%3F%60%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!()*~-._%01%C3%A9"},
    {PercentEncodeSet::ApplicationXWwwFormUrlencoded, SpaceAsPlus::Yes,
     "a+%22%23%27%3C%3E%3F%60%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C%21%28%29*%7E-._%01%C3%A9"},
};

class WhatwgUrlPercentEncode : public testing::TestWithParam<Encoding> {};

TEST_P(WhatwgUrlPercentEncode, EncodesItsSet) {
    auto const& encoding = GetParam();
    EXPECT_EQ(utf8_percent_encode(std::string_view(sample), encoding.set, encoding.space_as_plus),
              encoding.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatwgUrlPercentEncode, testing::ValuesIn(encoding_cases), case_name);

TEST(WhatwgUrlPercentDecode, KeepsWhatIsNotAnEncodedByte) {
    EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
    EXPECT_EQ(percent_decode("\xE2\x80\xBD%25%2E"), "\xE2\x80\xBD%.");
    EXPECT_EQ(percent_decode("%c3%A9%"), "\xC3\xA9%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    EXPECT_EQ(percent_decode(std::string_view("%00", 3)), std::string(1, '\0'));
}

} // namespace
} // namespace trellis::url
