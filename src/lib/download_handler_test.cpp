#include <fstream>

#include <gtest/gtest.h>
#include <tests/support/opener_recorder.h>
#include <tests/support/temp_dir.h>

#include <framework/opener/launcher.h>
#include <src/lib/download_handler.h>

namespace jyv {
namespace {

using jyv::test::TempDir;
using trellis::app::DownloadEvent;
using trellis::app::DownloadFinished;
using trellis::app::DownloadRequested;
using trellis::opener::testing::RecordingLauncher;
using trellis::opener::testing::SessionBus;

trellis::url::Url parse(std::string_view address) {
    return trellis::url::Url::parse(address).release_value();
}

// A Downloads folder, and the opener's reveal on a session bus without a file manager, so that a
// reveal shows up as the launcher opening the folder.
class HandleDownload : public ::testing::Test {
protected:
    HandleDownload() { std::filesystem::create_directory(downloads()); }

    std::filesystem::path downloads() const { return m_folder.path() / "Downloads"; }
    DownloadsFolder known_downloads() const {
        return [this]() -> trellis::Result<std::filesystem::path> { return downloads(); };
    }
    RevealItem reveal() const {
        return [this](std::filesystem::path const& item) {
            return trellis::opener::detail::reveal_item_in_dir(item, m_launcher.program());
        };
    }

    TempDir m_folder;
    SessionBus m_bus{m_folder.path()};
    RecordingLauncher m_launcher{m_folder.path()};
};

TEST_F(HandleDownload, RequestedDownloadGoesToAFreeNameInTheDownloadsFolder) {
    std::ofstream(downloads() / "report.pdf") << "older";
    DownloadEvent event = DownloadRequested{parse("https://app.example/files/report.pdf"), "/cwd/report.pdf"};

    EXPECT_TRUE(handle_download_event(event, known_downloads(), reveal()));

    EXPECT_EQ(std::get<DownloadRequested>(event).destination, downloads() / "report (1).pdf");
    EXPECT_FALSE(m_launcher.was_run());
}

TEST_F(HandleDownload, UnknownDownloadsFolderLeavesTheProposal) {
    DownloadEvent event = DownloadRequested{parse("https://app.example/r.pdf"), "/cwd/r.pdf"};
    DownloadsFolder const unknown = []() -> trellis::Result<std::filesystem::path> {
        return trellis::Error{"no home folder"};
    };

    EXPECT_TRUE(handle_download_event(event, unknown, reveal()));

    EXPECT_EQ(std::get<DownloadRequested>(event).destination, "/cwd/r.pdf");
}

TEST_F(HandleDownload, OnlyASuccessfulDownloadWithAFileIsRevealed) {
    auto const saved = downloads() / "report.pdf";
    std::ofstream(saved) << "report";
    struct Row {
        char const* name;
        bool success;
        std::optional<std::filesystem::path> path;
        bool revealed;
    };
    std::vector<Row> const rows{
        {"failed", false, saved, false},
        {"without a path", true, std::nullopt, false},
        {"deleted before the reveal", true, downloads() / "gone.pdf", false},
        {"saved", true, saved, true},
    };
    for (auto const& row : rows) {
        DownloadEvent event =
            DownloadFinished{parse("https://app.example/report.pdf"), row.path, row.success};

        EXPECT_TRUE(handle_download_event(event, known_downloads(), reveal())) << row.name;

        EXPECT_EQ(m_launcher.was_run(), row.revealed) << row.name;
    }
    EXPECT_EQ(m_launcher.arguments(), std::vector<std::string>{"file://" + downloads().string()});
}

} // namespace
} // namespace jyv
