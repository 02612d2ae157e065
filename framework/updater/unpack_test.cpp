/*
 * Checks unpack_bundle by building gzip-compressed tar archives from TestEntry lists with
 * make_archive, unpacking them into a fresh folder and comparing snapshot of that folder with a
 * map from relative path to a "kind mode content" text. The parameterized cases cover mode bits,
 * entry order, dot and empty path parts, links that stay inside, and later entries replacing
 * earlier ones. The failure tests check the exact messages for unreadable input and for a file
 * standing where a folder is needed.
 */
#include <string>

#include <gtest/gtest.h>
#include <tests/support/bundle_archives.h>
#include <tests/support/temp_dir.h>

#include <framework/updater/unpack.h>

namespace trellis::updater {
namespace {

using jyv::test::TempDir;
using testing::EntryKind;
using testing::make_archive;
using testing::snapshot;
using testing::TestEntry;

// One parameterized case: entries are written to the archive in this order, and expected maps each
// path below the target ("." for the target itself) to its snapshot text.
struct UnpackCase {
    std::string name;
    std::vector<TestEntry> entries;
    std::map<std::string, std::string> expected;
};

// Test names, not bytes, in the output.
void PrintTo(UnpackCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

class UnpackTest : public ::testing::TestWithParam<UnpackCase> {};

// The target is created by the test, not by unpack_bundle, because the function needs an existing
// empty folder.
TEST_P(UnpackTest, WritesTheBundleBelowTheTopFolder) {
    TempDir scratch;
    auto const target = scratch.path() / "new";
    std::filesystem::create_directory(target);
    // Mode 0700 differs from every top-folder header in the cases (0755 or none), so each expected
    // "." entry of "folder 700" shows that the dropped top folder's mode never reaches the target.
    std::filesystem::permissions(target, std::filesystem::perms(0700));

    auto const unpacked = unpack_bundle(make_archive(GetParam().entries), target);

    // ASSERT stops the test before the snapshot comparison when unpacking failed, and prints the
    // returned error's message.
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error().message;
    EXPECT_EQ(snapshot(target), GetParam().expected);
}

// Comma-separated counting numbers until the text reaches 3,000,000 characters; the loop stops on
// the first append that crosses that size, so the final length is slightly above it and the
// content does not repeat.
std::string const large_content = [] {
    std::string text;
    for (int i = 0; text.size() < 3'000'000; ++i)
        text += std::to_string(i) + ",";
    return text;
}();

// In order, the cases show that setuid (04755 to 755) and sticky (01700 to 700) bits are dropped;
// a file can still be written into a folder whose header is 0555; a folder entry listed after its
// content still gets its mode while implied folders get 755; "." and empty parts add no folder;
// links keep their relative targets even when dangling; a later entry replaces a link or file at
// the same path; and large and empty files round-trip. The last argument names each instance after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnpackTest,
    ::testing::Values(
        UnpackCase{"ModeBitsOfEachHeaderWithoutSpecialBits",
                   {
                       {"top", EntryKind::Folder, 0755, ""},
                       {"top/tool", EntryKind::File, 04755, "setuid dropped"},
                       {"top/private", EntryKind::File, 0600, "p"},
                       {"top/read-only", EntryKind::File, 0444, "r"},
                       {"top/locked", EntryKind::Folder, 0555, ""},
                       {"top/locked/inside", EntryKind::File, 0640, "written before its folder is locked"},
                       {"top/mine", EntryKind::Folder, 01700, ""},
                   },
                   {
                       {".", "folder 700"},
                       {"tool", "file 755 setuid dropped"},
                       {"private", "file 600 p"},
                       {"read-only", "file 444 r"},
                       {"locked", "folder 555"},
                       {"locked/inside", "file 640 written before its folder is locked"},
                       {"mine", "folder 700"},
                   }},
        UnpackCase{"FolderEntryAfterItsContentGetsItsMode",
                   {
                       {"top/a/b/file", EntryKind::File, 0644, "x"},
                       {"top/a", EntryKind::Folder, 0500, ""},
                   },
                   {
                       {".", "folder 700"},
                       {"a", "folder 500"},
                       {"a/b", "folder 755"},
                       {"a/b/file", "file 644 x"},
                   }},
        UnpackCase{"DotAndEmptyPartsNameNoFolder",
                   {
                       {"./JYV.app/", EntryKind::Folder, 0755, ""},
                       {"./JYV.app//Contents/./Info.plist", EntryKind::File, 0644, "plist"},
                   },
                   {
                       {".", "folder 700"},
                       {"Contents", "folder 755"},
                       {"Contents/Info.plist", "file 644 plist"},
                   }},
        UnpackCase{"LinksThatStayInside",
                   {
                       {"top/Frameworks/Versions/A/lib", EntryKind::File, 0644, "l"},
                       {"top/Frameworks/Versions/Current", EntryKind::Symlink, 0777, "A"},
                       {"top/Frameworks/lib", EntryKind::Symlink, 0777, "Versions/Current/lib"},
                       {"top/Frameworks/Versions/up", EntryKind::Symlink, 0777, "../../Frameworks"},
                       {"top/Frameworks/dangling", EntryKind::Symlink, 0777, "./missing"},
                   },
                   {
                       {".", "folder 700"},
                       {"Frameworks", "folder 755"},
                       {"Frameworks/Versions", "folder 755"},
                       {"Frameworks/Versions/A", "folder 755"},
                       {"Frameworks/Versions/A/lib", "file 644 l"},
                       {"Frameworks/Versions/Current", "link -> A"},
                       {"Frameworks/lib", "link -> Versions/Current/lib"},
                       {"Frameworks/Versions/up", "link -> ../../Frameworks"},
                       {"Frameworks/dangling", "link -> ./missing"},
                   }},
        UnpackCase{"ALaterEntryReplacesALinkInsteadOfWritingThroughIt",
                   {
                       {"top/Info.plist", EntryKind::File, 0644, "plist"},
                       {"top/alias", EntryKind::Symlink, 0777, "Info.plist"},
                       {"top/alias", EntryKind::File, 0644, "replaces the link"},
                   },
                   {
                       {".", "folder 700"},
                       {"Info.plist", "file 644 plist"},
                       {"alias", "file 644 replaces the link"},
                   }},
        UnpackCase{"ALaterFileReplacesAnEarlierOne",
                   {
                       {"top/file", EntryKind::File, 0755, "first, longer content"},
                       {"top/file", EntryKind::File, 0644, "second"},
                   },
                   {
                       {".", "folder 700"},
                       {"file", "file 644 second"},
                   }},
        UnpackCase{"LargeAndEmptyFiles",
                   {
                       {"top/large", EntryKind::File, 0644, large_content},
                       {"top/empty", EntryKind::File, 0644, ""},
                   },
                   {
                       {".", "folder 700"},
                       {"large", "file 644 " + large_content},
                       {"empty", "file 644 "},
                   }}),
    [](auto const& info) { return info.param.name; });

// Each case unpacks into the scratch folder itself and expects a failure whose message is passed
// through from the archive reader.
TEST(UnpackFailure, AnUnreadableArchiveFailsWithTheReadersMessage) {
    TempDir scratch;
    auto const archive = make_archive(testing::new_bundle_archive_entries());
    // Copies the first `size` bytes of the valid archive, so every cut case starts with a real
    // gzip header.
    auto const cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(archive.begin(), archive.begin() + size);
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // The structured binding walks an initializer list of Case values, each built in place.
    for (auto const& [name, bytes, error] : {
             // Half the archive ends inside the compressed stream; cutting four bytes leaves the
             // stream whole but shortens the gzip trailer, which ends in the four-byte
             // uncompressed length, so the error differs.
             Case{"cut in the compressed data", cut(archive.size() / 2), "truncated gzip input"},
             Case{"cut in the gzip trailer", cut(archive.size() - 4), "the archive cannot be read"},
             Case{"no archive", {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'}, "Unrecognized archive format"},
             Case{"empty", {}, "Unrecognized archive format"},
         }) {
        // Names the case in any failure report from the loop body.
        SCOPED_TRACE(name);
        auto const unpacked = unpack_bundle(bytes, scratch.path());
        ASSERT_FALSE(unpacked.has_value());
        EXPECT_EQ(unpacked.error().message, error);
    }
}

// The first entry makes Contents a regular file, so creating Info.plist below it fails in the
// system call; 20 is ENOTDIR on the platforms this test runs on.
TEST(UnpackFailure, AFileInThePlaceOfAFolderFailsWithTheSystemsError) {
    TempDir scratch;
    auto const unpacked = unpack_bundle(make_archive({
                                            {"top/Contents", EntryKind::File, 0644, "not a folder"},
                                            {"top/Contents/Info.plist", EntryKind::File, 0644, "plist"},
                                        }),
                                        scratch.path());
    ASSERT_FALSE(unpacked.has_value());
    EXPECT_EQ(unpacked.error().message, "Not a directory (os error 20)");
}

} // namespace
} // namespace trellis::updater
