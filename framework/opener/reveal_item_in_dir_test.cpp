#include <fstream>

#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/opener_recorder.h>
#include <tests/support/temp_dir.h>

#include <framework/opener/launcher.h>

namespace trellis::opener {
namespace {

using jyv::test::ChildProcess;
using jyv::test::TempDir;
using testing::RecordingLauncher;
using testing::SessionBus;

// A folder with a downloaded file in it, a private session bus and a launcher that records its runs.
class RevealItemInDir : public ::testing::Test {
protected:
    RevealItemInDir() {
        std::filesystem::create_directory(m_folder.path() / "Downloads");
        std::ofstream(item()) << "report";
    }

    std::filesystem::path item() const { return m_folder.path() / "Downloads" / "báo cáo #1.pdf"; }
    std::filesystem::path record() const { return m_folder.path() / "file-manager.record"; }

    // A file manager on the bus that records its calls; `--fail` makes it answer with an error.
    std::unique_ptr<ChildProcess> start_file_manager(std::string const& mode = {}) {
        std::vector<std::string> argv{FILE_MANAGER_RECORDER, record().string()};
        if (!mode.empty())
            argv.push_back(mode);
        auto file_manager = std::make_unique<ChildProcess>(argv);
        EXPECT_EQ(file_manager->read_line(), "ready");
        return file_manager;
    }

    // Reveals `path` with `launcher` (the fixture's recorder unless given) and waits until the reveal has
    // ended.
    Result<void> reveal(std::filesystem::path const& path, std::filesystem::path const& launcher = {}) const {
        auto const& program = launcher.empty() ? m_launcher.program() : launcher;
        return testing::run_until_ended(
            [&](detail::Ended ended) { return detail::reveal_item_in_dir(path, program, std::move(ended)); });
    }

    std::string item_uri() const {
        return "file://" + (m_folder.path() / "Downloads").string() + "/b%C3%A1o%20c%C3%A1o%20%231.pdf";
    }
    std::string folder_uri() const { return "file://" + (m_folder.path() / "Downloads").string(); }

    TempDir m_folder;
    SessionBus m_bus{m_folder.path()};
    RecordingLauncher m_launcher{m_folder.path()};
};

TEST_F(RevealItemInDir, AsksTheFileManagerToShowTheFile) {
    auto const file_manager = start_file_manager();

    auto const result = reveal(item());

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(jyv::test::read_file(record()), "ShowItems\t\t" + item_uri() + "\n");
    EXPECT_FALSE(m_launcher.was_run());
}

TEST_F(RevealItemInDir, ShowsTheResolvedFileForALinkOrAWindingPath) {
    auto const file_manager = start_file_manager();
    std::filesystem::create_symlink(item(), m_folder.path() / "link.pdf");

    ASSERT_TRUE(reveal(m_folder.path() / "link.pdf").has_value());
    ASSERT_TRUE(reveal(m_folder.path() / "Downloads" / ".." / "Downloads" / item().filename()).has_value());

    EXPECT_EQ(jyv::test::read_file(record()),
              "ShowItems\t\t" + item_uri() + "\nShowItems\t\t" + item_uri() + "\n");
}

TEST_F(RevealItemInDir, OpensTheFolderWhenNoFileManagerOwnsTheName) {
    auto const result = reveal(item());

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(m_launcher.arguments(), std::vector<std::string>{folder_uri()});
}

TEST_F(RevealItemInDir, OpensTheFolderWhenTheFileManagerAnswersWithAnError) {
    auto const file_manager = start_file_manager("--fail");

    auto const result = reveal(item());

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(jyv::test::read_file(record()), "ShowItems\t\t" + item_uri() + "\n");
    EXPECT_EQ(m_launcher.arguments(), std::vector<std::string>{folder_uri()});
}

TEST_F(RevealItemInDir, OpensTheFolderWhenThereIsNoSessionBus) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_folder.path() / "no-bus").string()).c_str(), 1);

    auto const result = reveal(item());

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(m_launcher.arguments(), std::vector<std::string>{folder_uri()});
}

TEST_F(RevealItemInDir, FailingFolderLauncherIsAnError) {
    RecordingLauncher failing(m_folder.path(), "exit 4");

    auto const result = reveal(item(), failing.program());

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, failing.program().string() + " exited with status 4");
}

TEST_F(RevealItemInDir, DeletedFileIsAnErrorAndNothingIsAsked) {
    auto const file_manager = start_file_manager();
    std::filesystem::remove(item());

    auto const result = reveal(item());

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "cannot resolve " + item().string() + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(record()));
    EXPECT_FALSE(m_launcher.was_run());
}

} // namespace
} // namespace trellis::opener
