/*
 * Tests `install_bundle` and `install` on a real scratch tree that holds an apps folder with an
 * old bundle, redirected temporary and home folders, and an outside folder. Each test packs an
 * archive in memory, installs it, then compares a `snapshot` of the bundle with the expected one
 * and checks `leftovers()` for stray entries. Parameterized suites cover hostile archive entries,
 * bundle layouts that could not run, and the version already installed. Tests that pass a
 * `ScriptedSteps` object as the last argument make the exchange and move steps fail, to drive the
 * fallback and recovery paths. `SignedInstallTest` signs archives with a minisign key generated at
 * test time and checks that a corrupted archive is refused before the disk sees any event.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <tests/support/bundle_archives.h>
#include <tests/support/environment.h>
#include <tests/support/files.h>
#include <tests/support/minisign_tool.h>
#include <tests/support/process.h>
#include <tests/support/temp_dir.h>
#include <unistd.h>

#include <framework/updater/install.h>
#include <framework/updater/install_syscalls.h>

namespace trellis::updater {
namespace {

using jyv::test::ScopedEnvironment;
using jyv::test::TempDir;
using testing::Compression;
using testing::EntryKind;
using testing::make_archive;
using testing::names_in;
using testing::new_bundle_archive_entries;
using testing::new_bundle_rules;
using testing::new_bundle_snapshot;
using testing::ScriptedSteps;
using testing::snapshot;
using testing::TestEntry;

// The expected result of `leftovers()` when an installation left nothing behind; a named vector
// gives `EXPECT_EQ` a typed empty operand to compare with.
std::vector<std::string> const no_names;

// The new bundle's Info.plist with CFBundleExecutable `executable` and CFBundleIdentifier `identifier`,
// each left out when empty.
std::string new_info_plist(std::string const& executable = "jyv-desktop",
                           std::string const& identifier = testing::bundle_identifier) {
    // Keys go in executable-then-identifier order, and `testing::info_plist` writes them as given.
    std::vector<std::pair<std::string, std::string>> keys;
    // An empty executable drops the key entirely, which the "NoProgramNamed" layout case relies
    // on.
    if (!executable.empty())
        keys.emplace_back("CFBundleExecutable", executable);
    // An empty identifier likewise drops the key; "NoIdentifier" expects the update then to count
    // as the application "".
    if (!identifier.empty())
        keys.emplace_back("CFBundleIdentifier", identifier);
    return testing::info_plist(keys);
}

// A bundle in a folder of its own beside the temporary and home folders of the test, so that whatever
// an installation leaves anywhere shows up.
class InstallTest : public ::testing::Test {
protected:
    // The initializer list reads `m_scratch.path()`, which works only because `m_scratch` is
    // declared before the path members and so is constructed first.
    InstallTest()
        : m_apps(m_scratch.path() / "apps"), m_temporary(m_scratch.path() / "tmp"),
          m_home(m_scratch.path() / "home"), m_outside(m_scratch.path() / "outside"),
          m_bundle(m_apps / "JYV.app") {
        // The scratch folder already exists, so each of the four folders is created with a single
        // `create_directory`, without parents.
        for (auto const& folder : {m_apps, m_temporary, m_home, m_outside})
            std::filesystem::create_directory(folder);
        // `m_old` records the freshly built old bundle so failing tests can assert that the bundle
        // came through unchanged.
        testing::make_tree(m_bundle, testing::old_bundle());
        m_old = snapshot(m_bundle);
    }

    // What the test folders hold besides the bundle, named relative to the scratch folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (auto const& folder : {m_apps, m_temporary, m_home, m_outside}) {
            for (auto const& name : names_in(folder)) {
                // Only the bundle's own path is skipped; a bundle left under any other name, or
                // anything else beside it, is reported.
                if (folder / name != m_bundle)
                    found.push_back(folder.filename().string() + "/" + name);
            }
        }
        return found;
    }

    // Must stay the first member: every path below and the environment overrides are built from
    // it.
    TempDir m_scratch;
    std::filesystem::path m_apps;
    std::filesystem::path m_temporary;
    std::filesystem::path m_home;
    std::filesystem::path m_outside;
    std::filesystem::path m_bundle;
    // Maps each relative path in the bundle to a description such as "folder 755" or "file 700
    // next", as produced by `snapshot`.
    std::map<std::string, std::string> m_old;
    // Declared after `m_temporary` and `m_home` because their initializers read those paths; the
    // redirection makes an installation's temporary work folder and home-folder fallback land
    // where `leftovers()` looks.
    ScopedEnvironment m_temporary_variable{"TMPDIR", m_temporary.string()};
    ScopedEnvironment m_home_variable{"HOME", m_home.string()};
};

// The top folder name in the archive need not match the bundle name; "./JYV.app" also checks that
// a leading "." component is accepted.
TEST_F(InstallTest, ReplacesTheBundleWhateverTheArchivesTopFolderIsCalled) {
    for (std::string const top : {"JYV.app", "jyv-desktop-0.2.0", "./JYV.app"}) {
        SCOPED_TRACE(top);
        // Each iteration rebuilds the old bundle because the previous iteration already replaced
        // it with the new one.
        remove_tree(m_bundle);
        testing::make_tree(m_bundle, testing::old_bundle());

        auto const installed =
            install_bundle(make_archive(new_bundle_archive_entries(top)), m_bundle, new_bundle_rules());

        ASSERT_TRUE(installed.has_value()) << installed.error().message;
        EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
        EXPECT_EQ(leftovers(), no_names);
    }
}

// Uses an archive from the real tar tool rather than `make_archive`, so real tar headers are read;
// the top folder "Whatever.app" also differs from the bundle's name.
TEST_F(InstallTest, ReadsAnArchiveMadeByTheTarTool) {
    auto const release = m_scratch.path() / "release";
    // Modes 0750 and 0604, a name with a space and a relative symlink all have to come through
    // unchanged, as the snapshot comparison below requires.
    testing::make_tree(release / "Whatever.app",
                       {
                           {"Contents/Info.plist", EntryKind::File, 0644, new_info_plist()},
                           {"Contents/MacOS/jyv-desktop", EntryKind::File, 0750, "tar"},
                           {"Contents/Resources/a b", EntryKind::File, 0604, "spaced"},
                           {"Contents/Resources/link", EntryKind::Symlink, 0777, "a b"},
                       });
    auto const archive_path = m_scratch.path() / "release.tar.gz";
    // `run_program` returns the tool's exit status; anything but 0 means the archive was not made.
    ASSERT_EQ(jyv::test::run_program({"tar", "-czf", archive_path, "-C", release, "Whatever.app"}), 0);
    auto const bytes = jyv::test::read_file(archive_path);
    std::vector<std::uint8_t> const archive(bytes.begin(), bytes.end());

    auto const installed = install_bundle(archive, m_bundle, new_bundle_rules());

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    // The expected tree is the packed folder itself, except that the bundle's root entry is
    // expected as "folder 755" whatever mode the release folder had.
    auto expected = snapshot(release / "Whatever.app");
    expected["."] = "folder 755";
    EXPECT_EQ(snapshot(m_bundle), expected);
}

// The old bundle has folders without write permission, so removing it must first make them
// writable; otherwise the delete fails and leaves it partly in place.
TEST_F(InstallTest, DeletesAnOldBundleThatHasReadOnlyFolders) {
    remove_tree(m_bundle);
    testing::make_tree(m_bundle, {
                                     {"Contents/Locked/file", EntryKind::File, 0444, "x"},
                                     {"Contents/Locked", EntryKind::Folder, 0555, ""},
                                     {"Contents", EntryKind::Folder, 0500, ""},
                                 });

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules());

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    EXPECT_EQ(leftovers(), no_names);
}

// One archive that must be refused, named for the test output and paired with the exact error
// message expected.
struct HostileCase {
    std::string name;
    std::vector<TestEntry> entries; // after a top folder and a first file, so something is written first
    // Compared in full with the error's message, so wording changes in the installer must be
    // mirrored here.
    std::string error;
};

// Test names, not bytes, in the output.
void PrintTo(HostileCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

// Reuses the scratch tree and old bundle of `InstallTest` for every hostile case.
class HostileArchiveTest : public InstallTest, public ::testing::WithParamInterface<HostileCase> {};

// The two leading entries get a folder and a file written before the hostile entry is reached, so
// the test proves that partial extraction is discarded rather than left in the bundle or the work
// folder.
TEST_P(HostileArchiveTest, IsRefusedAndChangesNothing) {
    std::vector<TestEntry> entries = {
        {"JYV.app", EntryKind::Folder, 0755, ""},
        {"JYV.app/Contents/Info.plist", EntryKind::File, 0644, "written before the refusal"},
    };
    // `entry` is taken by value so rewriting its data does not touch the shared test parameter.
    for (auto entry : GetParam().entries) {
        // "OUTSIDE" is 7 characters; replacing them with the absolute outside path gives
        // "LinkToAnAbsolutePath" a real target inside the scratch tree.
        if (entry.data.starts_with("OUTSIDE"))
            entry.data.replace(0, 7, m_outside.string());
        entries.push_back(entry);
    }

    auto const installed = install_bundle(make_archive(entries), m_bundle, new_bundle_rules());

    // Besides the exact message, the bundle must equal `m_old` and no work folder may remain.
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, GetParam().error);
    EXPECT_EQ(snapshot(m_bundle), m_old);
    EXPECT_EQ(leftovers(), no_names);
}

// The name generator turns each case's name into the test name, so names must stay unique and made
// only of identifier characters.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"AbsolutePath",
                    {{"/tmp/evil", EntryKind::File, 0644, "x"}},
                    R"(refused archive entry "/tmp/evil": its path is absolute)"},
        HostileCase{"DotDot",
                    {{"JYV.app/../../outside/evil", EntryKind::File, 0644, "x"}},
                    R"(refused archive entry "JYV.app/../../outside/evil": its path contains "..")"},
        HostileCase{"DotDotInTheTopFolder",
                    {{"../outside/evil", EntryKind::File, 0644, "x"}},
                    R"(refused archive entry "../outside/evil": its path contains "..")"},
        HostileCase{
            "LinkClimbingOutOfTheBundle",
            {{"JYV.app/Contents/escape", EntryKind::Symlink, 0777, "../../outside"}},
            R"(refused archive entry "JYV.app/Contents/escape": its link target leads outside the bundle)"},
        HostileCase{"LinkToAnAbsolutePath",
                    {{"JYV.app/Contents/escape", EntryKind::Symlink, 0777, "OUTSIDE"}},
                    R"(refused archive entry "JYV.app/Contents/escape": its link target is absolute)"},
        HostileCase{
            "LinkClimbingAfterAName",
            {
                {"JYV.app/Contents/here", EntryKind::Symlink, 0777, "."},
                {"JYV.app/Contents/escape", EntryKind::Symlink, 0777, "here/../../outside"},
            },
            R"(refused archive entry "JYV.app/Contents/escape": its link target has ".." after a name)"},
        HostileCase{
            "FileThroughALink",
            {
                {"JYV.app/Contents/res", EntryKind::Symlink, 0777, "MacOS"},
                {"JYV.app/Contents/res/evil", EntryKind::File, 0644, "x"},
            },
            R"(refused archive entry "JYV.app/Contents/res/evil": it would be written through the symbolic link "Contents/res")"},
        HostileCase{"HardLink",
                    {{"JYV.app/Contents/passwd", EntryKind::HardLink, 0644, "/etc/passwd"}},
                    R"(refused archive entry "JYV.app/Contents/passwd": it is a hard link)"},
        HostileCase{"HardLinkInsideTheBundle",
                    {{"JYV.app/Contents/copy", EntryKind::HardLink, 0644, "JYV.app/Contents/Info.plist"}},
                    R"(refused archive entry "JYV.app/Contents/copy": it is a hard link)"},
        HostileCase{
            "CharacterDevice",
            {{"JYV.app/Contents/null", EntryKind::CharacterDevice, 0666, ""}},
            R"(refused archive entry "JYV.app/Contents/null": it is not a file, a folder or a symbolic link)"},
        HostileCase{
            "Fifo",
            {{"JYV.app/Contents/pipe", EntryKind::Fifo, 0644, ""}},
            R"(refused archive entry "JYV.app/Contents/pipe": it is not a file, a folder or a symbolic link)"},
        HostileCase{"TopEntryThatIsNoFolder",
                    {{"other-top", EntryKind::Symlink, 0777, "/"}},
                    R"(refused archive entry "other-top": the archive's top entry is not a folder)"}),
    [](auto const& info) { return info.param.name; });

// Cutting the archive in half leaves a compressed stream that ends early; only the failure and the
// untouched disk are checked, not a message.
TEST_F(InstallTest, AnUnreadableArchiveChangesNothing) {
    auto archive = make_archive(new_bundle_archive_entries());
    // Half of the size rounds down, so even an odd-sized archive is cut short.
    archive.resize(archive.size() / 2);

    auto const installed = install_bundle(archive, m_bundle, new_bundle_rules());

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(snapshot(m_bundle), m_old);
    EXPECT_EQ(leftovers(), no_names);
}

// A bundle path that does not exist fails with the system's text for ENOENT followed by "(os error
// 2)", and no work folder may be left in the apps or temporary folders.
TEST_F(InstallTest, AMissingBundleFailsWithTheSystemsError) {
    auto const installed = install_bundle(make_archive(new_bundle_archive_entries()), m_apps / "Missing.app",
                                          new_bundle_rules());

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(leftovers(), no_names);
}

// One archive whose contents are well formed but could not be run as the bundle; `compression`
// lets a case skip gzip.
struct LayoutCase {
    std::string name;
    std::vector<TestEntry> entries;
    // `make_archive` packs the entries with this compression; only "NotGzipCompressed" uses
    // `Compression::None`.
    Compression compression;
    std::string error; // after "the update is not an application bundle that can run: ", unless it is
                       // the archive's own
};

// Test names, not bytes, in the output.
void PrintTo(LayoutCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

// A release whose bundle a restart could not start never replaces the one that runs.
class BundleLayoutTest : public InstallTest, public ::testing::WithParamInterface<LayoutCase> {};

// The same checks as the hostile suite: exact message, bundle equal to `m_old`, no leftovers.
TEST_P(BundleLayoutTest, IsRefusedAndChangesNothing) {
    auto const installed = install_bundle(make_archive(GetParam().entries, GetParam().compression), m_bundle,
                                          new_bundle_rules());

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, GetParam().error);
    EXPECT_EQ(snapshot(m_bundle), m_old);
    EXPECT_EQ(leftovers(), no_names);
}

// Prefix shared by every layout error except the gzip one, which the archive reader reports on its
// own.
std::string const not_runnable = "the update is not an application bundle that can run: ";

// The archive a release ships, with `changed` entries in place of those of the same path and without
// the one at `dropped`.
std::vector<TestEntry> release_with(std::vector<TestEntry> const& changed, std::string const& dropped = "") {
    std::vector<TestEntry> entries;
    for (auto const& entry : new_bundle_archive_entries()) {
        // The projection compares only paths, so the first changed entry with the same path wins.
        auto const replacement = std::ranges::find(changed, entry.path, &TestEntry::path);
        // A replacement is checked before `dropped`, so an entry cannot be both replaced and
        // dropped.
        if (replacement != changed.end())
            entries.push_back(*replacement);
        else if (entry.path != dropped)
            entries.push_back(entry);
    }
    return entries;
}

// In the first case the entries sit under "." so the bundle itself is the archive's top, and
// Contents/Info.plist is therefore not found where the check looks for it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BundleLayoutTest,
    ::testing::Values(
        // tar -C JYV.app . : Info.plist and MacOS land at the bundle's top, without Contents.
        LayoutCase{"PackedWithoutItsTopFolder",
                   {{".", EntryKind::Folder, 0755, ""},
                    {"./Contents", EntryKind::Folder, 0755, ""},
                    {"./Contents/Info.plist", EntryKind::File, 0644, new_info_plist()},
                    {"./Contents/MacOS", EntryKind::Folder, 0755, ""},
                    {"./Contents/MacOS/jyv-desktop", EntryKind::File, 0755, "new executable"}},
                   Compression::Gzip,
                   not_runnable + "Contents/Info.plist: No such file or directory"},
        LayoutCase{"OnlyAnEmptyTopFolder",
                   {{"JYV.app", EntryKind::Folder, 0755, ""}},
                   Compression::Gzip,
                   not_runnable + "Contents/Info.plist: No such file or directory"},
        LayoutCase{"EmptyArchive",
                   {},
                   Compression::Gzip,
                   not_runnable + "Contents/Info.plist: No such file or directory"},
        LayoutCase{"NotGzipCompressed",
                   {{"JYV.app", EntryKind::Folder, 0755, ""},
                    {"JYV.app/Contents/Info.plist", EntryKind::File, 0644, new_info_plist()},
                    {"JYV.app/Contents/MacOS/jyv-desktop", EntryKind::File, 0755, "x"}},
                   Compression::None,
                   "the update archive is not gzip-compressed"},
        LayoutCase{
            "InfoPlistThatIsNoPropertyList",
            release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644, "CFBundleExecutable=jyv"}}),
            Compression::Gzip,
            not_runnable + "Contents/Info.plist: not a property list with a dictionary at its top"},
        LayoutCase{"InfoPlistThatIsAFolder",
                   release_with({{"JYV.app/Contents/Info.plist", EntryKind::Folder, 0755, ""}}),
                   Compression::Gzip, not_runnable + "Contents/Info.plist: not a regular file"},
        LayoutCase{"NoProgramNamed",
                   release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644, new_info_plist("")}}),
                   Compression::Gzip,
                   not_runnable + "Contents/Info.plist names no program (CFBundleExecutable)"},
        LayoutCase{"ProgramMissing", release_with({}, "JYV.app/Contents/MacOS/jyv-desktop"),
                   Compression::Gzip,
                   not_runnable + "Contents/MacOS/jyv-desktop: No such file or directory (os error 2)"},
        LayoutCase{"ProgramThatIsAFolder",
                   release_with({{"JYV.app/Contents/MacOS/jyv-desktop", EntryKind::Folder, 0755, ""}}),
                   Compression::Gzip, not_runnable + "Contents/MacOS/jyv-desktop is not a regular file"},
        LayoutCase{
            "ProgramThatIsALink",
            release_with({{"JYV.app/Contents/MacOS/jyv-desktop", EntryKind::Symlink, 0777, "../Info.plist"}}),
            Compression::Gzip, not_runnable + "Contents/MacOS/jyv-desktop is not a regular file"},
        LayoutCase{"ProgramWithoutTheExecuteBit",
                   release_with({{"JYV.app/Contents/MacOS/jyv-desktop", EntryKind::File, 0644, "x"}}),
                   Compression::Gzip, not_runnable + "Contents/MacOS/jyv-desktop is not executable"},
        LayoutCase{
            "ProgramNameLeavingMacOs",
            release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644,
                           new_info_plist("../Resources/new-only.txt")}}),
            Compression::Gzip,
            not_runnable +
                "the program name \"../Resources/new-only.txt\" in Contents/Info.plist is not a file name"},
        LayoutCase{"AnotherApplication",
                   release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644,
                                  new_info_plist("jyv-desktop", "test.trellis.other")}}),
                   Compression::Gzip,
                   not_runnable + "it is the application \"test.trellis.other\", not \"test.trellis.jyv\" "
                                  "(CFBundleIdentifier)"},
        LayoutCase{"NoIdentifier",
                   release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644,
                                  new_info_plist("jyv-desktop", "")}}),
                   Compression::Gzip,
                   not_runnable +
                       "it is the application \"\", not \"test.trellis.jyv\" (CFBundleIdentifier)"}),
    [](auto const& info) { return info.param.name; });

// A program name other than "jyv-desktop" is accepted as long as Info.plist names it and the file
// exists and is executable.
TEST_F(InstallTest, AcceptsAProgramOfAnotherName) {
    auto entries =
        release_with({{"JYV.app/Contents/Info.plist", EntryKind::File, 0644, new_info_plist("next")}},
                     "JYV.app/Contents/MacOS/jyv-desktop");
    // Appended after all release entries, so the MacOS folder already exists when it is written;
    // mode 0700 is enough execute permission and shows up as "file 700 next".
    entries.push_back({"JYV.app/Contents/MacOS/next", EntryKind::File, 0700, "next"});

    auto const installed = install_bundle(make_archive(entries), m_bundle, new_bundle_rules());

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(snapshot(m_bundle)["Contents/MacOS/next"], "file 700 next");
    EXPECT_EQ(leftovers(), no_names);
}

// One Info.plist version setup for the installed bundle, paired with the error expected or empty
// for success.
struct InstalledVersionCase {
    std::string name;
    // Appended after the executable and identifier keys, so the installed bundle still passes as
    // the same application.
    std::vector<std::pair<std::string, std::string>> version_keys; // in the installed Info.plist
    std::string error;                                             // empty: the update is installed
};

void PrintTo(InstalledVersionCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

// The bundle on disk may be newer than the program that runs: another instance or the user put it there.
class InstalledVersionTest : public InstallTest,
                             public ::testing::WithParamInterface<InstalledVersionCase> {};

// Rewrites the installed Info.plist before installing, so `before` rather than `m_old` is the
// state a refused update must leave.
TEST_P(InstalledVersionTest, OnlyANewerReleaseReplacesTheBundle) {
    std::vector<std::pair<std::string, std::string>> keys{{"CFBundleExecutable", "jyv-desktop"},
                                                          {"CFBundleIdentifier", testing::bundle_identifier}};
    keys.insert(keys.end(), GetParam().version_keys.begin(), GetParam().version_keys.end());
    jyv::test::write_file(m_bundle / "Contents/Info.plist", testing::info_plist(keys));
    auto const before = snapshot(m_bundle);

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules());

    // An empty `error` selects the success branch: the bundle becomes the new one.
    if (GetParam().error.empty()) {
        ASSERT_TRUE(installed.has_value()) << installed.error().message;
        EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    } else {
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error().message, GetParam().error);
        EXPECT_EQ(snapshot(m_bundle), before);
    }
    EXPECT_EQ(leftovers(), no_names);
}

// The update is version 0.2.0. A higher or equal installed version is refused; CFBundleVersion is
// used when the short version is absent ("NewerOnlyInTheBuildVersion"), but the short version wins
// when both exist ("Older" has build 0.9.0 and still installs). A pre-release of 0.2.0 ranks below
// it, and a missing or non-semantic version such as "1.2" does not block the update.
INSTANTIATE_TEST_SUITE_P(
    Versions, InstalledVersionTest,
    ::testing::Values(
        InstalledVersionCase{
            "Newer",
            {{"CFBundleShortVersionString", "0.3.0"}},
            "the installed application is version 0.3.0 already; the update to 0.2.0 is not newer"},
        InstalledVersionCase{
            "TheSame",
            {{"CFBundleShortVersionString", "0.2.0"}},
            "the installed application is version 0.2.0 already; the update to 0.2.0 is not newer"},
        InstalledVersionCase{
            "NewerOnlyInTheBuildVersion",
            {{"CFBundleVersion", "0.3.0"}},
            "the installed application is version 0.3.0 already; the update to 0.2.0 is not newer"},
        InstalledVersionCase{"ThePreReleaseOfTheUpdate", {{"CFBundleShortVersionString", "0.2.0-rc.1"}}, ""},
        InstalledVersionCase{
            "Older", {{"CFBundleShortVersionString", "0.1.3"}, {"CFBundleVersion", "0.9.0"}}, ""},
        InstalledVersionCase{"NoVersion", {}, ""},
        InstalledVersionCase{"NoSemanticVersion", {{"CFBundleShortVersionString", "1.2"}}, ""}),
    [](auto const& info) { return info.param.name; });

// Without an installed Info.plist there is no version to compare, and the update still replaces
// the bundle.
TEST_F(InstallTest, ABundleWithoutInfoPlistIsReplaced) {
    std::filesystem::remove(m_bundle / "Contents/Info.plist");

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules());

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
}

// With TMPDIR pointing at a folder that does not exist, the work folder must be made beside the
// bundle, which the recorded exchange call's ".trellis-update-" path in the apps folder shows.
TEST_F(InstallTest, WorksBesideTheBundleWhenTheTemporaryFolderIsUnusable) {
    // Overrides the fixture's TMPDIR for this test only; the fixture's value is set again when
    // this object is destroyed first.
    ScopedEnvironment const missing_temporary("TMPDIR", (m_scratch.path() / "missing").string());
    ScriptedSteps steps;

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules(), steps);

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    // Exactly one recorded call means the exchange succeeded at once and no fallback moves were
    // tried.
    ASSERT_EQ(steps.calls.size(), 1u);
    EXPECT_TRUE(steps.calls[0].starts_with("exchange " + (m_apps / ".trellis-update-").string()))
        << steps.calls[0];
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    EXPECT_EQ(leftovers(), no_names);
}

// A replacement that fails after the old bundle was moved aside and could not be put back.
ScriptedSteps unrestorable_steps() {
    ScriptedSteps steps;
    steps.exchange_error = EINVAL;
    steps.move_errors = {{2, EIO}, {3, EIO}};
    return steps;
}

// The full error text expected when the old bundle had to be left somewhere other than its own
// path.
std::string left_at(std::filesystem::path const& path) {
    return "failed to install the update and to restore the previous app, which was left at " + path.string();
}

// The kept name inserts " (previous version)" before the last extension only: "JYV.app" becomes
// "JYV (previous version).app", "JYV" just gains the suffix, and "jyv.desktop.app" keeps
// "jyv.desktop" whole.
TEST_F(InstallTest, AnOldBundleThatCannotBePutBackIsKeptBesideItUnderItsPreviousVersionName) {
    struct Case {
        std::string bundle;
        std::string kept;
    };
    for (auto const& [bundle_name, kept_name] :
         {Case{"JYV.app", "JYV (previous version).app"}, Case{"JYV", "JYV (previous version)"},
          Case{"jyv.desktop.app", "jyv.desktop (previous version).app"}}) {
        SCOPED_TRACE(bundle_name);
        auto const bundle = m_apps / bundle_name;
        // The fixture's own bundle is removed so that only the bundle named by this case exists in
        // the apps folder.
        remove_tree(m_bundle);
        testing::make_tree(bundle, testing::old_bundle());
        auto steps = unrestorable_steps();

        auto const installed =
            install_bundle(make_archive(new_bundle_archive_entries()), bundle, new_bundle_rules(), steps);

        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error().message, left_at(m_apps / kept_name));
        // After the failure nothing is at the bundle's path at all; the old contents live only
        // under the kept name.
        EXPECT_FALSE(something_exists_at(bundle));
        EXPECT_EQ(snapshot(m_apps / kept_name), m_old);
        // The kept bundle is the one leftover allowed; for "JYV.app" it is not hidden by the
        // `m_bundle` exclusion because its name differs.
        EXPECT_EQ(leftovers(), std::vector<std::string>{"apps/" + kept_name});
        // Cleared so the next case starts with an empty apps folder apart from its own bundle.
        remove_tree(m_apps / kept_name);
    }
}

// When the previous-version name is already taken beside the bundle, the old bundle goes to the
// home folder under that name instead.
TEST_F(InstallTest, TheHomeFolderTakesTheOldBundleWhenItsNameIsTakenBesideTheBundle) {
    // An empty folder is enough to occupy the name.
    std::filesystem::create_directory(m_apps / "JYV (previous version).app");
    auto steps = unrestorable_steps();

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules(), steps);

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, left_at(m_home / "JYV (previous version).app"));
    EXPECT_EQ(snapshot(m_home / "JYV (previous version).app"), m_old);
    // The blocking folder is listed too, since `leftovers()` reports everything besides the
    // bundle.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"apps/JYV (previous version).app",
                                                     "home/JYV (previous version).app"}));
}

// When both the apps and the home names are taken, here the home one by a plain file, the old
// bundle stays as "current_app" inside a ".trellis-backup-" folder in the temporary folder.
TEST_F(InstallTest, TheOldBundleStaysInItsWorkFolderWhenNoOtherPlaceIsFree) {
    std::filesystem::create_directory(m_apps / "JYV (previous version).app");
    jyv::test::write_file(m_home / "JYV (previous version).app", "taken");
    auto steps = unrestorable_steps();

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules(), steps);

    ASSERT_FALSE(installed.has_value());
    // Exactly one entry in the temporary folder: the backup folder, with no separate update work
    // folder left beside it.
    auto const kept = names_in(m_temporary);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with(".trellis-backup-")) << kept[0];
    auto const backup = m_temporary / kept[0] / "current_app";
    EXPECT_EQ(installed.error().message, left_at(backup));
    EXPECT_EQ(snapshot(backup), m_old);
}

// Each case fails the replacement but leaves the old bundle in place, so the message is the cause
// itself rather than the `left_at` text.
TEST_F(InstallTest, AFailedReplacementWithTheOldBundleInPlaceReportsItsCause) {
    struct Case {
        std::string name;
        ScriptedSteps steps;
        std::string error;
    };
    ScriptedSteps move_in_fails;
    move_in_fails.exchange_error = EINVAL;
    // Move 2 failing alone still lets the old bundle be restored, unlike `unrestorable_steps`.
    move_in_fails.move_errors = {{2, EIO}};
    ScriptedSteps first_move_fails;
    // With both the exchange and the first move failing with EXDEV, the expected error is the
    // cross-device text and the bundle is untouched.
    first_move_fails.exchange_error = EXDEV;
    first_move_fails.move_errors = {{1, EXDEV}};
    ScriptedSteps administrator_refuses;
    administrator_refuses.exchange_error = EACCES;
    // With `administrator_result` false the expected error is a fixed message, not an errno text.
    administrator_refuses.administrator_result = false;
    for (auto& [name, steps, error] :
         {Case{"move in fails", move_in_fails, "Input/output error (os error 5)"},
          Case{"first move fails", first_move_fails, "Invalid cross-device link (os error 18)"},
          Case{"administrator refuses", administrator_refuses, "Failed to move the new app into place"}}) {
        SCOPED_TRACE(name);
        // The list's elements are const, so each case runs on its own mutable copy, which also
        // starts with no recorded calls.
        auto used_steps = steps;

        auto const installed = install_bundle(make_archive(new_bundle_archive_entries()), m_bundle,
                                              new_bundle_rules(), used_steps);

        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error().message, error);
        EXPECT_EQ(snapshot(m_bundle), m_old);
        EXPECT_EQ(leftovers(), no_names);
    }
}

// The exchange failing with EINVAL alone must still end in a full install through the move
// fallback, with no work folder left.
TEST_F(InstallTest, FallsBackToMovesWhenTheFileSystemCannotSwap) {
    ScriptedSteps steps;
    steps.exchange_error = EINVAL;

    auto const installed =
        install_bundle(make_archive(new_bundle_archive_entries()), m_bundle, new_bundle_rules(), steps);

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    EXPECT_EQ(leftovers(), no_names);
}

// Signatures made by the minisign tool at test time, with a key of the test's own.
class SignedInstallTest : public InstallTest {
protected:
    // Writes the archive to a file because the minisign tool signs files; the release carries the
    // base64 signature and this test's public key, so `install` verifies against them.
    Release signed_release(std::vector<std::uint8_t> const& archive) {
        auto const archive_path = m_scratch.path() / "release.tar.gz";
        jyv::test::write_file(archive_path, std::string(archive.begin(), archive.end()));
        auto const signature = jyv::test::minisign_sign(
            m_key, archive_path, "timestamp:1700000000\tfile:release.tar.gz\tversion:0.2.0");
        return Release{
            .version = "0.2.0",
            .current_version = "0.1.3",
            .notes = std::nullopt,
            .pub_date = std::nullopt,
            .target = "darwin-x86_64-app",
            .download_url = url::Url::parse("https://download.jyv.test/JYV.app.tar.gz").release_value(),
            .signature = jyv::test::base64_encode(signature),
            .raw_json = nlohmann::json::object(),
            .pubkey = m_key.public_key_base64(),
            .bundle_path = m_bundle,
        };
    }

    // Generated after the base fixture is built, so `m_scratch` already exists to hold the key
    // files.
    jyv::test::MinisignKey m_key = jyv::test::generate_minisign_key(m_scratch.path(), "release");
};

TEST_F(SignedInstallTest, InstallsASignedArchive) {
    auto const archive = make_archive(new_bundle_archive_entries());

    auto const installed = install(archive, signed_release(archive), testing::bundle_identifier);

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    EXPECT_EQ(leftovers(), no_names);
}

// One bit is flipped after signing, so the signature no longer matches the archive and
// verification must fail.
TEST_F(SignedInstallTest, ABadSignatureFailsBeforeTheDiskIsTouched) {
    auto archive = make_archive(new_bundle_archive_entries());
    auto const release = signed_release(archive);
    archive[archive.size() / 2] ^= 0x01;
    // A work folder made and deleted again leaves no trace but these events.
    FileDescriptor const watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // A non-blocking inotify descriptor lets the later `read` return -1 at once when no event was
    // queued.
    ASSERT_GE(watch.get(), 0);
    // Watches the temporary folder, the apps folder and the bundle for creation, deletion, moves
    // and attribute changes, which covers making and removing a work folder.
    for (auto const& folder : {m_temporary, m_apps, m_bundle})
        ASSERT_GE(
            ::inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB), 0);

    auto const installed = install(archive, release, testing::bundle_identifier);

    // Any queued event makes `read` return a positive count, which fails the expectation with "the
    // disk was changed".
    char events[4096];
    EXPECT_EQ(::read(watch.get(), events, sizeof events), -1) << "the disk was changed";
    ASSERT_FALSE(installed.has_value());
    // Besides the untouched disk, the exact verification message is checked, and snapshot and
    // leftovers confirm the end state.
    EXPECT_EQ(installed.error().message, "The signature verification failed");
    EXPECT_EQ(snapshot(m_bundle), m_old);
    EXPECT_EQ(leftovers(), no_names);
}

} // namespace
} // namespace trellis::updater
