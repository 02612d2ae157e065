#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <tests/support/temp_dir.h>

#include <framework/app/download_destination.h>

namespace trellis::app {
namespace {

namespace fs = std::filesystem;

struct ProposalCase {
    char const* name;
    char const* suggested;
    std::vector<char const*> existing; // files, or folders when ending in "/"
    char const* expected;
};

class ProposeDownloadDestination : public testing::TestWithParam<ProposalCase> {
protected:
    jyv::test::TempDir m_temp;
    fs::path m_folder = m_temp.path();
};

// The web view's own rule splits at the first dot, unlike the shell's handler, which splits at the last.
TEST_P(ProposeDownloadDestination, MakesTheNameFree) {
    auto const& row = GetParam();
    for (std::string existing : row.existing) {
        if (existing.ends_with('/'))
            fs::create_directory(m_folder / existing.substr(0, existing.size() - 1));
        else
            std::ofstream(m_folder / existing) << "x";
    }
    EXPECT_EQ(propose_download_destination(m_folder, row.suggested), m_folder / row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProposeDownloadDestination,
    testing::Values(ProposalCase{"free", "report.pdf", {}, "report.pdf"},
                    ProposalCase{"taken", "report.pdf", {"report.pdf"}, "report (1).pdf"},
                    ProposalCase{
                        "two_taken", "report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
                    ProposalCase{"first_dot", "archive.tar.gz", {"archive.tar.gz"}, "archive (1).tar.gz"},
                    ProposalCase{"no_dot", "README", {"README/"}, "README (1)"},
                    ProposalCase{"leading_dot", ".env", {".env"}, " (1).env"},
                    ProposalCase{"other_files_ignored", "a.txt", {"b.txt", "a (1).txt"}, "a.txt"},
                    ProposalCase{"no_name", "", {}, ""}),
    [](auto const& info) { return std::string(info.param.name); });

// A download on its way has no file yet, and a dangling link points to none: both take their names.
TEST(ProposeDownloadDestination, SkipsDownloadsInProgressAndLinks) {
    jyv::test::TempDir temp;
    auto const folder = temp.path();
    fs::create_symlink(folder / "missing.pdf", folder / "report.pdf");

    EXPECT_EQ(propose_download_destination(folder, "report.pdf"), folder / "report (1).pdf");
    EXPECT_EQ(
        propose_download_destination(folder, "same.txt", {folder / "same.txt", folder / "same (1).txt"}),
        folder / "same (2).txt");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "report.pdf")));
}

} // namespace
} // namespace trellis::app
