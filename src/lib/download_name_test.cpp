#include <fstream>

#include <gtest/gtest.h>
#include <tests/support/temp_dir.h>

#include <src/lib/download_name.h>

namespace jyv {
namespace {

using jyv::test::TempDir;

trellis::url::Url parse(std::string_view address) {
    auto url = trellis::url::Url::parse(address);
    EXPECT_TRUE(url.has_value()) << address;
    return url.release_value();
}

// Makes one entry of a Downloads folder: "name" a file, "name/" a folder, "name@target" a symbolic
// link to target (which need not exist).
void make_entry(std::filesystem::path const& folder, std::string const& entry) {
    if (entry.ends_with('/')) {
        std::filesystem::create_directory(folder / entry.substr(0, entry.size() - 1));
    } else if (auto const at = entry.find('@'); at != std::string::npos) {
        std::filesystem::create_symlink(folder / entry.substr(at + 1), folder / entry.substr(0, at));
    } else {
        std::ofstream(folder / entry) << entry;
    }
}

struct FreeNameCase {
    std::string name;
    std::vector<std::string> existing;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, FreeNameCase const& row) {
    return out << row.name << " -> " << row.expected;
}

class FreeDownloadPath : public ::testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeDownloadPath, TakesTheFirstNameAtWhichNothingExists) {
    TempDir downloads;
    for (auto const& entry : GetParam().existing)
        make_entry(downloads.path(), entry);

    EXPECT_EQ(free_download_path(downloads.path(), GetParam().name), downloads.path() / GetParam().expected);
}

std::vector<std::string> report_and_numbered_copies(int last) {
    std::vector<std::string> names{"report.pdf"};
    for (int counter = 1; counter <= last; ++counter)
        names.push_back("report (" + std::to_string(counter) + ").pdf");
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    DownloadName, FreeDownloadPath,
    ::testing::Values(FreeNameCase{"report.pdf", {}, "report.pdf"},
                      FreeNameCase{"report.pdf", {"report.pdf"}, "report (1).pdf"},
                      FreeNameCase{"report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
                      FreeNameCase{"report.pdf", report_and_numbered_copies(9), "report (10).pdf"},
                      FreeNameCase{"report.pdf", {"report.pdf", "report (2).pdf"}, "report (1).pdf"},
                      FreeNameCase{"report.pdf", {"report (1).pdf"}, "report.pdf"},
                      FreeNameCase{"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
                      FreeNameCase{".env", {".env"}, ".env (1)"},
                      FreeNameCase{"..env", {"..env"}, ". (1).env"},
                      FreeNameCase{"notes.", {"notes."}, "notes (1)."},
                      FreeNameCase{"README", {"README/"}, "README (1)"},
                      FreeNameCase{"a b (1).txt", {"a b (1).txt"}, "a b (1) (1).txt"},
                      // A link is an entry of the folder, whatever it points to, or if to nothing.
                      FreeNameCase{"report.pdf", {"target.pdf", "report.pdf@target.pdf"}, "report (1).pdf"},
                      FreeNameCase{"report.pdf", {"folder/", "report.pdf@folder"}, "report (1).pdf"},
                      FreeNameCase{"report.pdf", {"report.pdf@missing.pdf"}, "report (1).pdf"},
                      FreeNameCase{"report.pdf", {"report.pdf@report.pdf"}, "report (1).pdf"}));

struct NameCase {
    std::string proposed;
    std::string address;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, NameCase const& row) {
    return out << row.proposed << " | " << row.address << " -> " << row.expected;
}

class ChooseDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChooseDownloadName, TakesTheFirstUsableSource) {
    EXPECT_EQ(choose_download_name(GetParam().proposed, parse(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DownloadName, ChooseDownloadName,
    ::testing::Values(
        // The web view's proposal wins over the address.
        NameCase{"/home/u/Downloads/report.pdf", "https://app.example/files/other.pdf", "report.pdf"},
        NameCase{"bảng lương.xlsx", "https://app.example/x", "bảng lương.xlsx"},
        // Without a last component, the address's last path segment as written.
        NameCase{"", "https://app.example/files/a%20b.pdf", "a%20b.pdf"},
        NameCase{"/home/u/Downloads/", "https://app.example/files/x.csv?name=y.csv#z", "x.csv"},
        NameCase{"/", "https://app.example/a/..%2Fetc%2Fpasswd", "..%2Fetc%2Fpasswd"},
        // Addresses without a hierarchical path, or whose last segment is empty.
        NameCase{"", "data:text/plain,hello", "jyv-download"},
        NameCase{"", "blob:https://app.example/0f1e", "jyv-download"},
        NameCase{"", "about:blank", "jyv-download"},
        NameCase{"", "https://app.example/files/", "jyv-download"},
        NameCase{"", "https://app.example", "jyv-download"},
        NameCase{"", "https://app.example/a/%2e%2e", "jyv-download"},
        // "." and ".." name a folder, never a file in it.
        NameCase{"/home/u/Downloads/..", "https://app.example/r.pdf", "r.pdf"},
        NameCase{"/home/u/Downloads/.", "https://app.example/", "jyv-download"},
        // Bytes that are not UTF-8: one U+FFFD for each maximal ill-formed part.
        NameCase{"/d/r\xFF.pdf", "https://app.example/", "r\uFFFD.pdf"},
        NameCase{"/d/\xE2\x82.txt", "https://app.example/", "\uFFFD.txt"},
        NameCase{"/d/\xED\xA0\x80", "https://app.example/", "\uFFFD\uFFFD\uFFFD"},
        NameCase{"/d/\xC0\xAF", "https://app.example/", "\uFFFD\uFFFD"},
        NameCase{"/d/\xF4\x90\x80\x80", "https://app.example/", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        NameCase{"/d/\xF0\x9F\x98\x80 \xE1\xBA\xA1", "https://app.example/", "\U0001F600 \u1EA1"}));

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string const a_300 = std::string(300, 'a');
std::string const e_acute_200 = repeated("\xC3\xA9", 200); // é, two bytes each
std::string const long_extension = "a." + std::string(300, 'x');

// Names the web view could not save: it writes "<name>.wkdownload" (and may keep "<name>.wkdownload~")
// beside the destination, so a name gets the folder's limit (255 bytes here) less 12. The stem loses
// bytes from its end, never inside a UTF-8 sequence; the counter and the extension stay.
INSTANTIATE_TEST_SUITE_P(
    LongNames, FreeDownloadPath,
    ::testing::Values(
        FreeNameCase{std::string(239, 'a') + ".pdf", {}, std::string(239, 'a') + ".pdf"},
        FreeNameCase{std::string(241, 'a') + ".pdf", {}, std::string(239, 'a') + ".pdf"},
        FreeNameCase{std::string(251, 'a') + ".pdf", {}, std::string(239, 'a') + ".pdf"},
        FreeNameCase{a_300 + ".pdf", {}, std::string(239, 'a') + ".pdf"},
        FreeNameCase{a_300 + ".pdf", {std::string(239, 'a') + ".pdf"}, std::string(235, 'a') + " (1).pdf"},
        FreeNameCase{a_300 + ".pdf",
                     {std::string(239, 'a') + ".pdf", std::string(235, 'a') + " (1).pdf"},
                     std::string(235, 'a') + " (2).pdf"},
        FreeNameCase{e_acute_200 + ".pdf", {}, e_acute_200.substr(0, 238) + ".pdf"},
        FreeNameCase{e_acute_200 + ".pdf",
                     {e_acute_200.substr(0, 238) + ".pdf"},
                     e_acute_200.substr(0, 234) + " (1).pdf"},
        // An extension that leaves no room for the stem is cut as part of it.
        FreeNameCase{long_extension, {}, long_extension.substr(0, 243)},
        FreeNameCase{
            long_extension, {long_extension.substr(0, 243)}, long_extension.substr(0, 239) + " (1)"}));

TEST(DownloadDestination, UnknownDownloadsFolderLeavesTheProposal) {
    TempDir folder;
    make_entry(folder.path(), "report.pdf");

    EXPECT_EQ(
        download_destination(std::nullopt, folder.path() / "report.pdf", parse("https://app.example/r.pdf")),
        folder.path() / "report.pdf");
}

TEST(DownloadDestination, MovesTheProposalIntoTheDownloadsFolderUnderAFreeName) {
    TempDir downloads;
    make_entry(downloads.path(), "report.pdf");

    EXPECT_EQ(
        download_destination(downloads.path(), "/srv/cwd/report.pdf", parse("https://app.example/x.pdf")),
        downloads.path() / "report (1).pdf");
}

// Neither a proposal nor an address can make the download land outside the Downloads folder.
TEST(DownloadDestination, StaysInsideTheDownloadsFolder) {
    TempDir downloads;
    std::vector<std::pair<std::string, std::string>> const hostile{
        {"..", "https://app.example/.."},   {"/", "https://app.example/%2E%2E/"},
        {".", "https://app.example/a/%2e"}, {"", "https://app.example/..%2F..%2Fetc"},
        {"", "file:///etc/passwd/"},        {"/etc/passwd", "https://app.example/"},
    };
    for (auto const& [proposed, address] : hostile) {
        auto const destination = download_destination(downloads.path(), proposed, parse(address));
        EXPECT_EQ(destination.parent_path(), downloads.path()) << proposed << " | " << address;
        EXPECT_TRUE(destination.filename() != "." && destination.filename() != "..") << destination;
    }
}

} // namespace
} // namespace jyv
