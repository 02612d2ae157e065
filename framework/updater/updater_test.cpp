#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/temp_dir.h>

#include <framework/updater/updater.h>

namespace trellis::updater {
namespace {

nlohmann::json const valid_settings = nlohmann::json::parse(
    R"({"endpoints": ["https://download.jyv.test/desktop/latest.json"], "pubkey": "cHVia2V5"})");

class UpdaterMake : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(bundle() / "Contents/MacOS");
        jyv::test::write_file(executable(), "#!/bin/sh\n");
    }

    std::filesystem::path bundle() const { return m_folder.path() / "JYV.app"; }
    std::filesystem::path executable() const { return bundle() / "Contents/MacOS/jyv-desktop"; }

    static Result<Updater> make(nlohmann::json const& settings, std::filesystem::path const& executable) {
        return Updater::make(settings, semver::Version{0, 1, 3, {}, {}}, executable);
    }

    jyv::test::TempDir m_folder;
};

TEST_F(UpdaterMake, FindsTheBundleAboveContentsMacOS) {
    auto const updater = make(valid_settings, executable());
    ASSERT_TRUE(updater.has_value()) << updater.error().message;
    EXPECT_EQ(updater->bundle_path(), std::filesystem::canonical(bundle()));
}

TEST_F(UpdaterMake, ResolvesSymbolicLinksToTheExecutable) {
    auto const link_folder = m_folder.path() / "bin";
    std::filesystem::create_directories(link_folder);
    std::filesystem::create_symlink(executable(), link_folder / "jyv");
    std::filesystem::create_directory_symlink(bundle(), m_folder.path() / "Linked.app");

    for (auto const& path : {link_folder / "jyv", m_folder.path() / "Linked.app/Contents/MacOS/jyv-desktop",
                             bundle() / "Contents/MacOS/../MacOS/jyv-desktop"}) {
        auto const updater = make(valid_settings, path);
        ASSERT_TRUE(updater.has_value()) << path << ": " << updater.error().message;
        EXPECT_EQ(updater->bundle_path(), std::filesystem::canonical(bundle())) << path;
    }
}

TEST_F(UpdaterMake, RefusesAnExecutableOutsideABundle) {
    std::filesystem::create_directories(bundle() / "Contents/Resources");
    std::filesystem::create_directories(m_folder.path() / "MacOS");
    std::filesystem::path const outside[] = {bundle() / "Contents/Resources/jyv-desktop",
                                             m_folder.path() / "MacOS/jyv-desktop",
                                             m_folder.path() / "jyv-desktop"};
    for (auto const& path : outside) {
        jyv::test::write_file(path, "");
        auto const updater = make(valid_settings, path);
        ASSERT_FALSE(updater.has_value()) << path;
        EXPECT_EQ(updater.error().message, "Failed to determine updater package extract path.");
    }
}

TEST_F(UpdaterMake, ReportsTheFileSystemErrorForAMissingExecutable) {
    auto const updater = make(valid_settings, bundle() / "Contents/MacOS/missing");
    ASSERT_FALSE(updater.has_value());
    EXPECT_EQ(updater.error().message, "No such file or directory (os error 2)");
}

TEST_F(UpdaterMake, RefusesSettingsItCannotUse) {
    struct Case {
        std::string_view settings;
        std::string_view message;
    } const cases[] = {
        {R"([])", "The updater settings must be a JSON object"},
        {R"({"pubkey": "k"})", "Updater does not have any endpoints set."},
        {R"({"endpoints": [], "pubkey": "k"})", "Updater does not have any endpoints set."},
        {R"({"endpoints": "https://download.jyv.test/desktop/latest.json", "pubkey": "k"})",
         "The updater setting `endpoints` must be an array of strings"},
        {R"({"endpoints": [1], "pubkey": "k"})",
         "The updater setting `endpoints` must be an array of strings"},
        {R"({"endpoints": ["http://download.jyv.test/desktop/latest.json"], "pubkey": "k"})",
         "The configured updater endpoint must use a secure protocol like `https`."},
        {R"({"endpoints": ["https://download.jyv.test/a.json", "ftp://download.jyv.test/b.json"], "pubkey": "k"})",
         "The configured updater endpoint must use a secure protocol like `https`."},
        {R"({"endpoints": ["https://download.jyv.test/desktop/latest.json"]})",
         "The updater setting `pubkey` must be a string"},
        {R"({"endpoints": ["https://download.jyv.test/desktop/latest.json"], "pubkey": 5})",
         "The updater setting `pubkey` must be a string"},
    };
    for (auto const& c : cases) {
        auto const updater = make(nlohmann::json::parse(c.settings), executable());
        ASSERT_FALSE(updater.has_value()) << c.settings;
        EXPECT_EQ(updater.error().message, c.message) << c.settings;
    }
}

TEST_F(UpdaterMake, RefusesAnEndpointThatIsNotAnAddress) {
    auto const updater =
        make(nlohmann::json::parse(R"({"endpoints": ["desktop/latest.json"], "pubkey": "k"})"), executable());
    ASSERT_FALSE(updater.has_value());
    EXPECT_TRUE(updater.error().message.starts_with(
        "The configured updater endpoint `desktop/latest.json` is not a valid address: "))
        << updater.error().message;
}

TEST_F(UpdaterMake, ChecksSettingsBeforeLookingForTheBundle) {
    auto const updater =
        make(nlohmann::json::parse(R"({"endpoints": [], "pubkey": "k"})"), m_folder.path() / "nowhere");
    ASSERT_FALSE(updater.has_value());
    EXPECT_EQ(updater.error().message, "Updater does not have any endpoints set.");
}

} // namespace
} // namespace trellis::updater
