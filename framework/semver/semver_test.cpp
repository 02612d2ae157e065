#include <limits>

#include <gtest/gtest.h>

#include <framework/semver/semver.h>

namespace trellis::semver {
namespace {

Version parsed(std::string_view text) {
    auto result = Version::parse(text);
    EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().message);
    return result ? result.release_value() : Version{};
}

struct ParseCase {
    std::string_view text;
    Version expected;
};

TEST(SemverParse, ReadsEveryPartAndFormatsItBack) {
    auto const max = std::numeric_limits<std::uint64_t>::max();
    ParseCase const cases[] = {
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"0.1.3", {0, 1, 3, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
        {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
        {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
        {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
        {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
        {"1.0.0-0a.01a", {1, 0, 0, {"0a", "01a"}, {}}},
        {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
        {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
        {"1.0.0+001.0", {1, 0, 0, {}, {"001", "0"}}},
        {"1.0.0-rc.1+build.1-x", {1, 0, 0, {"rc", "1"}, {"build", "1-x"}}},
        {"18446744073709551615.18446744073709551615.18446744073709551615", {max, max, max, {}, {}}},
        {"1.2.3-99999999999999999999999", {1, 2, 3, {"99999999999999999999999"}, {}}},
    };
    for (auto const& c : cases) {
        auto const version = parsed(c.text);
        EXPECT_EQ(version, c.expected) << c.text;
        EXPECT_EQ(version.to_string(), c.text);
    }
}

TEST(SemverParse, RefusesTextOutsideTheGrammar) {
    std::string_view const cases[] = {
        "",
        "1",
        "1.2",
        "1.2.3.4",
        "v1.2.3",
        "V1.2.3",
        " 1.2.3",
        "1.2.3 ",
        "01.2.3",
        "1.02.3",
        "1.2.03",
        "00.0.0",
        "-1.2.3",
        "+1.2.3",
        "1.2.-3",
        "1..3",
        "1.2.",
        ".1.2",
        "a.b.c",
        "1.2.3-",
        "1.2.3+",
        "1.2.3-+",
        "1.2.3-alpha.",
        "1.2.3-.alpha",
        "1.2.3-alpha..1",
        "1.2.3-01",
        "1.2.3-alpha.00",
        "1.2.3-alpha_beta",
        "1.2.3-alpha+build+more",
        "1.2.3+build..1",
        "1.2.3+build.",
        "1.2.3+ä",
        "1.2.3-ä",
        "18446744073709551616.0.0",
        "0.18446744073709551616.0",
        "0.0.99999999999999999999",
    };
    for (auto const text : cases) {
        auto const result = Version::parse(text);
        EXPECT_FALSE(result.has_value()) << "accepted: \"" << text << "\"";
        if (!result) {
            EXPECT_EQ(
                result.error().message.rfind("Invalid semantic version `" + std::string(text) + "`: ", 0), 0u)
                << result.error().message;
        }
    }
}

TEST(SemverParse, ErrorNamesTheFault) {
    struct Case {
        std::string_view text;
        std::string_view message;
    } const cases[] = {
        {"1.2", "Invalid semantic version `1.2`: expected major.minor.patch"},
        {"1.02.3", "Invalid semantic version `1.02.3`: minor version has a leading zero"},
        {"1.2.x", "Invalid semantic version `1.2.x`: patch version is not a number"},
        {"18446744073709551616.0.0",
         "Invalid semantic version `18446744073709551616.0.0`: major version does not fit in 64 bits"},
        {"1.2.3-a..b", "Invalid semantic version `1.2.3-a..b`: empty pre-release identifier"},
        {"1.2.3-rc.01",
         "Invalid semantic version `1.2.3-rc.01`: numeric pre-release identifier `01` has a leading zero"},
        {"1.2.3+a_b",
         "Invalid semantic version `1.2.3+a_b`: unexpected character in build metadata identifier `a_b`"},
    };
    for (auto const& c : cases) {
        auto const result = Version::parse(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().message, c.message);
    }
}

// Each entry is strictly smaller than the next one.
void expect_ascending(std::initializer_list<std::string_view> chain) {
    std::vector<Version> versions;
    for (auto const text : chain)
        versions.push_back(parsed(text));
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = 0; j < versions.size(); ++j) {
            auto const expected = i <=> j;
            EXPECT_EQ(versions[i] <=> versions[j], expected)
                << versions[i].to_string() << " vs " << versions[j].to_string();
            EXPECT_EQ(versions[i] == versions[j], i == j)
                << versions[i].to_string() << " vs " << versions[j].to_string();
        }
    }
}

TEST(SemverOrder, FollowsThePublishedPrecedenceChain) {
    expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
}

TEST(SemverOrder, ComparesCoreNumbersByValue) {
    expect_ascending({"0.0.0", "0.0.1", "0.0.2", "0.0.10", "0.1.0", "0.9.99", "0.10.0", "1.0.0", "2.0.0",
                      "10.0.0", "18446744073709551615.0.0"});
}

TEST(SemverOrder, PreReleaseIdentifiers) {
    // Numbers beyond 64 bits still compare by value; numbers sort before words; ASCII order for words.
    expect_ascending({"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999",
                      "1.0.0-100000000000000000000", "1.0.0-A", "1.0.0-Z", "1.0.0-a", "1.0.0-a.1",
                      "1.0.0-a.1.0", "1.0.0-a.b", "1.0.0-b"});
}

TEST(SemverOrder, BuildMetadataBreaksTiesAfterPrecedence) {
    expect_ascending({"1.0.0-rc.1", "1.0.0-rc.1+a", "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+010", "1.0.0+10",
                      "1.0.0+a", "1.0.0+a.1", "1.0.0+b", "1.0.1-0+zzz", "1.0.1"});
}

TEST(SemverOrder, BuildMetadataWithLeadingZerosIsOrderedConsistently) {
    auto const a = parsed("1.0.0+01");
    auto const b = parsed("1.0.0+1");
    EXPECT_NE(a, b);
    EXPECT_NE(a <=> b, std::strong_ordering::equal);
    EXPECT_EQ(a <=> b, std::strong_ordering::less);
    EXPECT_EQ(b <=> a, std::strong_ordering::greater);
}

} // namespace
} // namespace trellis::semver
