#include <gtest/gtest.h>

#include <framework/updater/manifest.h>

namespace trellis::updater {
namespace {

std::string const keys[] = {"darwin-x86_64-app", "darwin-x86_64"};

Manifest parsed(std::string_view text) {
    auto manifest = Manifest::parse(nlohmann::json::parse(text));
    EXPECT_TRUE(manifest.has_value()) << text << ": " << (manifest ? "" : manifest.error().message);
    return manifest.release_value();
}

TEST(Manifest, ReadsVersionUnderEitherNameWithoutLeadingV) {
    struct Case {
        std::string_view json;
        std::string_view version;
    } const cases[] = {
        {R"({"version": "1.2.3", "url": "https://dl.test/a", "signature": "s"})", "1.2.3"},
        {R"({"name": "1.2.3", "url": "https://dl.test/a", "signature": "s"})", "1.2.3"},
        {R"({"version": "v1.2.3", "url": "https://dl.test/a", "signature": "s"})", "1.2.3"},
        {R"({"name": "vvv1.2.3-rc.1+b.7", "url": "https://dl.test/a", "signature": "s"})", "1.2.3-rc.1+b.7"},
        {R"({"version": "2.0.0", "name": "1.0.0", "url": "https://dl.test/a", "signature": "s"})", "2.0.0"},
        {R"({"version": null, "name": "1.0.0", "url": "https://dl.test/a", "signature": "s"})", "1.0.0"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parsed(c.json).version.to_string(), c.version) << c.json;
}

TEST(Manifest, KeepsOptionalFieldsWhenPresent) {
    auto const full =
        parsed(R"({"version": "1.0.0", "notes": "Sửa lỗi", "pub_date": "2024-05-01T12:30:00+07:00",
                                 "url": "https://dl.test/a", "signature": "s", "extra": [1, 2]})");
    EXPECT_EQ(full.notes, "Sửa lỗi");
    EXPECT_EQ(full.pub_date, "2024-05-01T12:30:00+07:00");

    auto const bare =
        parsed(R"({"version": "1.0.0", "notes": null, "url": "https://dl.test/a", "signature": "s"})");
    EXPECT_EQ(bare.notes, std::nullopt);
    EXPECT_EQ(bare.pub_date, std::nullopt);
}

TEST(Manifest, RefusesInvalidManifests) {
    struct Case {
        std::string_view json;
        std::string_view message;
    } const cases[] = {
        {R"([])", "the updater response must be a JSON object"},
        {R"("1.0.0")", "the updater response must be a JSON object"},
        {R"({"url": "https://dl.test/a", "signature": "s"})",
         "the `version` field was not set on the updater response"},
        {R"({"version": 1, "url": "https://dl.test/a", "signature": "s"})",
         "the `version` field of the updater response must be a string"},
        {R"({"version": "1.2", "url": "https://dl.test/a", "signature": "s"})",
         "the `version` field of the updater response is not a semantic version: Invalid semantic version "
         "`1.2`: "
         "expected major.minor.patch"},
        {R"({"name": "v01.2.3", "url": "https://dl.test/a", "signature": "s"})",
         "the `name` field of the updater response is not a semantic version: Invalid semantic version "
         "`01.2.3`: "
         "major version has a leading zero"},
        {R"({"version": "1.0.0", "notes": 5, "url": "https://dl.test/a", "signature": "s"})",
         "the `notes` field of the updater response must be a string"},
        {R"({"version": "1.0.0", "pub_date": "1 May 2024", "url": "https://dl.test/a", "signature": "s"})",
         "the `pub_date` field of the updater response is not an RFC 3339 date and time: `1 May 2024`"},
        {R"({"version": "1.0.0", "pub_date": "2024-05-01", "url": "https://dl.test/a", "signature": "s"})",
         "the `pub_date` field of the updater response is not an RFC 3339 date and time: `2024-05-01`"},
        {R"({"version": "1.0.0", "signature": "s"})", "the `url` field was not set on the updater response"},
        {R"({"version": "1.0.0", "url": "https://dl.test/a"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version": "1.0.0", "url": "https://dl.test/a", "signature": 7})",
         "the `signature` field of the updater response must be a string"},
        {R"({"version": "1.0.0", "platforms": []})",
         "the `platforms` field of the updater response must be an object"},
        {R"({"version": "1.0.0", "platforms": {"darwin-x86_64": "https://dl.test/a"}})",
         "the updater response platform `darwin-x86_64` must be an object"},
        {R"({"version": "1.0.0", "platforms": {"darwin-x86_64": {"url": "https://dl.test/a"}}})",
         "the `signature` field was not set on the updater response platform `darwin-x86_64`"},
        {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
         "the `url` field was not set on the updater response platform `linux-x86_64`"},
    };
    for (auto const& c : cases) {
        auto const manifest = Manifest::parse(nlohmann::json::parse(c.json));
        ASSERT_FALSE(manifest.has_value()) << c.json;
        EXPECT_EQ(manifest.error().message, c.message) << c.json;
    }
}

TEST(Manifest, RefusesArchiveAddressesThatDoNotParse) {
    std::string_view const cases[] = {
        R"({"version": "1.0.0", "url": "app.tar.gz", "signature": "s"})",
        R"({"version": "1.0.0", "url": "https://exa mple.test/a", "signature": "s"})",
        R"({"version": "1.0.0", "platforms": {"darwin-x86_64-app": {"url": "http://[::1/a", "signature": "s"}}})",
    };
    for (auto const text : cases) {
        auto const manifest = Manifest::parse(nlohmann::json::parse(text));
        ASSERT_FALSE(manifest.has_value()) << text;
        EXPECT_TRUE(manifest.error().message.starts_with("the `url` field of the updater response"))
            << manifest.error().message;
        EXPECT_NE(manifest.error().message.find("is not a valid address: "), std::string::npos)
            << manifest.error().message;
    }
}

TEST(Manifest, ChoosesTheFirstPlatformKeyPresent) {
    struct Case {
        std::string_view json;
        std::optional<std::string> key;
        std::string_view url;
        std::string_view signature;
    } const cases[] = {
        {R"({"version": "1.0.0", "url": "https://dl.test/top", "signature": "top",
             "platforms": {"darwin-x86_64": {"url": "https://dl.test/plain", "signature": "plain"},
                           "darwin-x86_64-app": {"url": "https://dl.test/app", "signature": "app"}}})",
         "darwin-x86_64-app", "https://dl.test/app", "app"},
        {R"({"version": "1.0.0", "url": "https://dl.test/top", "signature": "top",
             "platforms": {"darwin-aarch64-app": {"url": "https://dl.test/arm", "signature": "arm"},
                           "darwin-x86_64": {"url": "https://dl.test/plain", "signature": "plain"}}})",
         "darwin-x86_64", "https://dl.test/plain", "plain"},
        // Top-level fields are not read when "platforms" is there, so they need not be valid.
        {R"({"version": "1.0.0", "url": "not an address", "signature": 1,
             "platforms": {"darwin-x86_64": {"url": "https://dl.test/plain", "signature": "plain"}}})",
         "darwin-x86_64", "https://dl.test/plain", "plain"},
        {R"({"version": "1.0.0", "url": "https://dl.test/top", "signature": "top"})", std::nullopt,
         "https://dl.test/top", "top"},
    };
    for (auto const& c : cases) {
        auto const choice = parsed(c.json).choose_archive(keys);
        ASSERT_TRUE(choice.has_value()) << c.json << ": " << choice.error().message;
        EXPECT_EQ(choice->platform_key, c.key) << c.json;
        EXPECT_EQ(choice->archive.url.href(), c.url) << c.json;
        EXPECT_EQ(choice->archive.signature, c.signature) << c.json;
    }
}

TEST(Manifest, PlatformsWithoutOurKeysFailEvenWithTopLevelArchive) {
    auto const manifest = parsed(R"({"version": "1.0.0", "url": "https://dl.test/top", "signature": "top",
                                     "platforms": {"darwin-aarch64-app": {"url": "https://dl.test/a", "signature": "a"},
                                                   "darwin-x86_64-APP": {"url": "https://dl.test/b", "signature": "b"}}})");
    auto const choice = manifest.choose_archive(keys);
    ASSERT_FALSE(choice.has_value());
    EXPECT_EQ(choice.error().message,
              "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` "
              "were found in the response `platforms` object");
}

} // namespace
} // namespace trellis::updater
