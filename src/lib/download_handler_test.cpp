#include <fstream>

#include <sys/stat.h>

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
            return trellis::opener::testing::run_until_ended([&](trellis::opener::detail::Ended ended) {
                return trellis::opener::detail::reveal_item_in_dir(item, m_launcher.program(),
                                                                   std::move(ended));
            });
        };
    }

    // Asks for a download of `address` as the web view proposes it, and gives the chosen destination.
    std::filesystem::path request(std::string_view address, std::filesystem::path const& proposed) {
        DownloadEvent event = DownloadRequested{parse(address), proposed};
        EXPECT_TRUE(handle_download_event(event, known_downloads(), m_reserved, reveal()));
        return std::get<DownloadRequested>(event).destination;
    }

    void finish(std::filesystem::path const& path, bool success) {
        DownloadEvent event = DownloadFinished{parse("https://app.example/r"), path, success};
        EXPECT_TRUE(handle_download_event(event, known_downloads(), m_reserved, reveal()));
    }

    TempDir m_folder;
    ReservedDownloads m_reserved;
    SessionBus m_bus{m_folder.path()};
    RecordingLauncher m_launcher{m_folder.path()};
};

TEST_F(HandleDownload, RequestedDownloadGoesToAFreeNameInTheDownloadsFolder) {
    std::ofstream(downloads() / "report.pdf") << "older";

    EXPECT_EQ(request("https://app.example/files/report.pdf", "/cwd/report.pdf"),
              downloads() / "report (1).pdf");
    EXPECT_FALSE(m_launcher.was_run());
}

// The web view creates the file only later: until a download has ended, its name is not given again.
TEST_F(HandleDownload, ADestinationStaysTakenUntilItsDownloadHasEnded) {
    auto const first = request("https://app.example/same.txt", downloads() / "same.txt");
    auto const second = request("https://app.example/same.txt", downloads() / "same.txt");
    EXPECT_EQ(first, downloads() / "same.txt");
    EXPECT_EQ(second, downloads() / "same (1).txt");

    finish(first, false); // a failed download leaves no file behind
    EXPECT_EQ(request("https://app.example/same.txt", downloads() / "same.txt"), first);
    std::ofstream(second) << "saved";
    finish(second, true);
    EXPECT_EQ(request("https://app.example/same.txt", downloads() / "same.txt"),
              downloads() / "same (2).txt");
}

TEST_F(HandleDownload, AMissingDownloadsFolderIsMadeWithItsParents) {
    auto const nested = m_folder.path() / "new home" / "Tải về";
    DownloadsFolder const folder = [&nested]() -> trellis::Result<std::filesystem::path> { return nested; };
    DownloadEvent event = DownloadRequested{parse("https://app.example/r.pdf"), "/cwd/r.pdf"};
    auto const mask = ::umask(022);

    EXPECT_TRUE(handle_download_event(event, folder, m_reserved, reveal()));

    ::umask(mask);
    EXPECT_EQ(std::get<DownloadRequested>(event).destination, nested / "r.pdf");
    for (auto const& made : {nested.parent_path(), nested}) {
        struct stat information {};
        ASSERT_EQ(::stat(made.c_str(), &information), 0) << made;
        EXPECT_TRUE(S_ISDIR(information.st_mode)) << made;
        EXPECT_EQ(information.st_mode & 07777, 0755u) << made;
    }
}

TEST_F(HandleDownload, UnknownDownloadsFolderLeavesTheProposal) {
    DownloadEvent event = DownloadRequested{parse("https://app.example/r.pdf"), "/cwd/r.pdf"};
    DownloadsFolder const unknown = []() -> trellis::Result<std::filesystem::path> {
        return trellis::Error{"no home folder"};
    };

    EXPECT_TRUE(handle_download_event(event, unknown, m_reserved, reveal()));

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

        EXPECT_TRUE(handle_download_event(event, known_downloads(), m_reserved, reveal())) << row.name;

        EXPECT_EQ(m_launcher.was_run(), row.revealed) << row.name;
    }
    EXPECT_EQ(m_launcher.arguments(), std::vector<std::string>{"file://" + downloads().string()});
}

} // namespace
} // namespace jyv
