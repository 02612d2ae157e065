#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tests/support/files.h>
#include <tests/support/temp_dir.h>

#include <src/lib/resume_file.h>

namespace jyv {
namespace {

namespace fs = std::filesystem;

struct SizeCase {
    char const* name;
    std::uintmax_t size;
    bool readable;
};

class ReadResumeFile : public testing::TestWithParam<SizeCase> {};

// The read stops one byte past the limit, so a file far larger than memory (sparse here) costs no more
// than one that is just too large.
TEST_P(ReadResumeFile, ReadsUpToTheLimit) {
    jyv::test::TempDir folder;
    auto const path = folder.path() / "resume-url.txt";
    jyv::test::write_file(path, "https://example.com/");
    fs::resize_file(path, GetParam().size);

    auto const content = read_resume_file(path);

    ASSERT_EQ(content.has_value(), GetParam().readable);
    if (content) {
        EXPECT_EQ(content->size(), GetParam().size);
        EXPECT_TRUE(content->starts_with("https://example.com/"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadResumeFile,
                         testing::Values(SizeCase{"address_only", 20, true},
                                         SizeCase{"at_the_limit", resume_file_limit, true},
                                         SizeCase{"one_byte_more", resume_file_limit + 1, false},
                                         SizeCase{"sparse_64_GiB", std::uintmax_t{64} << 30, false}),
                         [](auto const& info) { return std::string(info.param.name); });

mode_t mode_of(fs::path const& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A fresh install has no application data folder, nor perhaps the data home above it: the write makes
// them, private to the user, and puts only the resume file there.
TEST(WriteResumeFile, CreatesTheMissingFoldersPrivate) {
    jyv::test::TempDir home;
    auto const data_home = home.path() / ".local" / "share";
    auto const path = data_home / "vn.velmoranth.jyv.desktop" / "resume-url.txt";

    write_resume_file(path, "https://example.com/a?b#c");

    EXPECT_EQ(jyv::test::read_file(path), "https://example.com/a?b#c");
    for (auto const& folder : {home.path() / ".local", data_home, path.parent_path()})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(WriteResumeFile, KeepsAnExistingFolderAndReplacesTheFile) {
    jyv::test::TempDir folder;
    fs::permissions(folder.path(), fs::perms(0755));
    auto const path = folder.path() / "resume-url.txt";
    jyv::test::write_file(path, "https://example.com/a-longer-older-address");

    write_resume_file(path, "https://example.com/b");

    EXPECT_EQ(jyv::test::read_file(path), "https://example.com/b");
    EXPECT_EQ(mode_of(folder.path()), 0755u);
}

TEST(WriteResumeFile, AFileInPlaceOfTheFolderIsLeftAlone) {
    jyv::test::TempDir home;
    auto const blocker = home.path() / "data";
    jyv::test::write_file(blocker, "user's file");

    write_resume_file(blocker / "resume-url.txt", "https://example.com/");

    EXPECT_EQ(jyv::test::read_file(blocker), "user's file");
}

} // namespace
} // namespace jyv
