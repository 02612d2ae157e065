// The web-platform-tests URL data (urltestdata.json, toascii.json), one GoogleTest case per row.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <framework/url/parser.h>
#include <framework/url/url.h>

namespace trellis::url {
namespace {

// Rows that cannot pass because libidn2 2.3.3 maps by the UTS 46 table of Unicode 14, while the data
// follows a later table. Each stays listed only while it still fails.
std::map<std::string, char const*> const known_failures = {
    {"look\u180Eout.net", "U+180E: disallowed in libidn2's Unicode 14 table, ignored in the data's"},
    {"look\u206Bout.net", "U+206B: disallowed in libidn2's Unicode 14 table, ignored in the data's"},
    {"\U0002F868.com", "U+2F868: disallowed in libidn2's Unicode 14 table, mapped to U+36FC in the data's"},
    {"\u04C0.com", "U+04C0: disallowed in libidn2's Unicode 14 table, mapped to U+04CF in the data's"},
    {"\u2183.com", "U+2183: disallowed in libidn2's Unicode 14 table, mapped to U+2184 in the data's"},
    {"\u1E9E.com", "U+1E9E: mapped to \"ss\" in libidn2's Unicode 14 table, to U+00DF in the data's"},
    {"\u1E9E.foo.com", "U+1E9E: mapped to \"ss\" in libidn2's Unicode 14 table, to U+00DF in the data's"},
};

std::string conformance_file(char const* name) {
    // CTest sets the variable; listing the cases at build time runs without it.
    char const* directory = std::getenv("JYV_CONFORMANCE_DIR");
    return std::string(directory ? directory : JYV_CONFORMANCE_DIR_AT_BUILD) + "/" + name;
}

// The rows of a data file; the strings between them are comments.
std::vector<nlohmann::json> load_rows(char const* name) {
    std::ifstream file(conformance_file(name));
    if (!file)
        return {};
    auto const data = nlohmann::json::parse(file, nullptr, false);
    std::vector<nlohmann::json> rows;
    if (!data.is_array())
        return rows;
    for (auto const& row : data) {
        if (row.is_object())
            rows.push_back(row);
    }
    return rows;
}

std::vector<nlohmann::json> const& url_rows() {
    static auto const rows = load_rows("urltestdata.json");
    return rows;
}

std::vector<nlohmann::json> const& toascii_rows() {
    static auto const rows = load_rows("toascii.json");
    return rows;
}

std::vector<std::size_t> indices(std::vector<nlohmann::json> const& rows) {
    std::vector<std::size_t> result(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index)
        result[index] = index;
    return result;
}

std::string row_name(testing::TestParamInfo<std::size_t> const& info) {
    return "row" + std::to_string(info.param);
}

TEST(WhatwgUrlData, IsPresent) {
    EXPECT_GT(url_rows().size(), 800u) << conformance_file("urltestdata.json");
    EXPECT_GT(toascii_rows().size(), 80u) << conformance_file("toascii.json");
}

Result<Url> parse_with_optional_base(std::string const& input, nlohmann::json const& base) {
    if (base.is_null())
        return Url::parse(input);
    return Url::parse(input, base.get<std::string>());
}

// The URL API's view of a parsed URL, by the data's field names.
std::map<std::string, std::string> components(Url const& url) {
    return {
        {"href", url.href()},
        {"origin", url.origin()},
        {"protocol", url.protocol()},
        {"username", std::string(url.username())},
        {"password", std::string(url.password())},
        {"host", url.host_and_port()},
        {"hostname", url.hostname()},
        {"port", url.port_text()},
        {"pathname", url.pathname()},
        {"search", url.search()},
        {"hash", url.hash()},
    };
}

class WhatwgUrlTestData : public testing::TestWithParam<std::size_t> {};

TEST_P(WhatwgUrlTestData, Parses) {
    auto const& row = url_rows().at(GetParam());
    std::string const input = row.at("input").get<std::string>();
    SCOPED_TRACE("input: " + input + (row.at("base").is_null() ? "" : ", base: " + row.at("base").dump()));

    auto const result = parse_with_optional_base(input, row.at("base"));
    if (row.value("failure", false)) {
        EXPECT_FALSE(result.has_value()) << "parsed as " << result->href();
        return;
    }
    ASSERT_TRUE(result.has_value()) << result.error().message;
    for (auto const& [field, actual] : components(*result)) {
        if (row.contains(field)) {
            EXPECT_EQ(actual, row.at(field).get<std::string>()) << field;
        }
    }
    // Serialising and parsing again gives the same URL.
    auto const reparsed = Url::parse(result->href());
    ASSERT_TRUE(reparsed.has_value()) << reparsed.error().message;
    EXPECT_EQ(reparsed->href(), result->href());
}

INSTANTIATE_TEST_SUITE_P(Wpt, WhatwgUrlTestData, testing::ValuesIn(indices(url_rows())), row_name);

class WhatwgUrlToAscii : public testing::TestWithParam<std::size_t> {};

// The host setters of the URL API, on "https://x/x".
std::string set_host(State state, std::string const& input) {
    auto record = basic_parse("https://x/x").release_value();
    (void)basic_parse_with_override(input, record, state);
    return state == State::Host ? Url(record).host_and_port() : Url(record).hostname();
}

TEST_P(WhatwgUrlToAscii, HostParses) {
    auto const& row = toascii_rows().at(GetParam());
    std::string const input = row.at("input").get<std::string>();
    SCOPED_TRACE("input: " + input);
    std::optional<std::string> expected;
    if (!row.at("output").is_null())
        expected = row.at("output").get<std::string>();

    auto const parsed = Url::parse("https://" + input + "/x");
    std::optional<std::string> actual;
    if (parsed)
        actual = parsed->hostname();
    std::string const host_setter = set_host(State::Host, input);
    std::string const hostname_setter = set_host(State::Hostname, input);

    if (auto const known = known_failures.find(input); known != known_failures.end()) {
        EXPECT_NE(actual, expected) << "passes now; take it off the known failures (" << known->second << ")";
        std::cout << "[ KNOWN    ] " << known->second << '\n';
        return;
    }

    EXPECT_EQ(actual, expected);
    if (parsed) {
        EXPECT_EQ(parsed->pathname(), "/x");
        EXPECT_EQ(parsed->href(), "https://" + *actual + "/x");
    }
    EXPECT_EQ(host_setter, expected.value_or("x"));
    EXPECT_EQ(hostname_setter, expected.value_or("x"));
}

INSTANTIATE_TEST_SUITE_P(Wpt, WhatwgUrlToAscii, testing::ValuesIn(indices(toascii_rows())), row_name);

} // namespace
} // namespace trellis::url
