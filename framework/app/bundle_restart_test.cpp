#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <tests/support/files.h>
#include <tests/support/process.h>
#include <tests/support/temp_dir.h>
#include <unistd.h>

#include <framework/app/bundle_restart.h>

namespace trellis::app {
namespace {

enum class PlistForm {
    Xml,
    Binary,
};

// An Info.plist whose CFBundleExecutable is `name`, or that lacks the key when `name` is unset.
std::string info_plist(PlistForm form, std::optional<std::string> const& name) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("vn.velmoranth.jyv"));
    if (name)
        plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(name->c_str()));
    char* data = nullptr;
    std::uint32_t length = 0;
    if (form == PlistForm::Xml)
        plist_to_xml(root, &data, &length);
    else
        plist_to_bin(root, &data, &length);
    std::string text(data, length);
    std::free(data);
    plist_free(root);
    return text;
}

struct ChoiceCase {
    std::string name;
    std::string running;              // below the test folder
    std::optional<std::string> plist; // the content of JYV.app/Contents/Info.plist, none when unset
    std::string expected;
};

// Test names, not bytes, in the output.
void PrintTo(ChoiceCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

class ExecutableChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ExecutableChoiceTest, PicksTheProgramToStart) {
    jyv::test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "JYV.app/Contents/MacOS");
    if (GetParam().plist)
        jyv::test::write_file(folder.path() / "JYV.app/Contents/Info.plist", *GetParam().plist);

    EXPECT_EQ(executable_to_restart(folder.path() / GetParam().running), folder.path() / GetParam().expected);
}

std::string const xml_without_key = info_plist(PlistForm::Xml, std::nullopt);
std::string const numeric_executable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleExecutable</key><integer>7</integer></dict></plist>)";

INSTANTIATE_TEST_SUITE_P(
    Bundles, ExecutableChoiceTest,
    ::testing::Values(ChoiceCase{"XmlPlist", "JYV.app/Contents/MacOS/jyv-desktop",
                                 info_plist(PlistForm::Xml, "jyv-next"), "JYV.app/Contents/MacOS/jyv-next"},
                      ChoiceCase{"BinaryPlist", "JYV.app/Contents/MacOS/jyv-desktop",
                                 info_plist(PlistForm::Binary, "jyv-next"),
                                 "JYV.app/Contents/MacOS/jyv-next"},
                      ChoiceCase{"PlistWithoutTheKey", "JYV.app/Contents/MacOS/jyv-desktop", xml_without_key,
                                 "JYV.app/Contents/MacOS/jyv-desktop"},
                      ChoiceCase{"KeyThatIsNoText", "JYV.app/Contents/MacOS/jyv-desktop", numeric_executable,
                                 "JYV.app/Contents/MacOS/jyv-desktop"},
                      ChoiceCase{"EmptyName", "JYV.app/Contents/MacOS/jyv-desktop",
                                 info_plist(PlistForm::Xml, ""), "JYV.app/Contents/MacOS/jyv-desktop"},
                      ChoiceCase{"NoPlist", "JYV.app/Contents/MacOS/jyv-desktop", std::nullopt,
                                 "JYV.app/Contents/MacOS/jyv-desktop"},
                      ChoiceCase{"UnreadablePlist", "JYV.app/Contents/MacOS/jyv-desktop",
                                 "not a property list", "JYV.app/Contents/MacOS/jyv-desktop"},
                      ChoiceCase{"NotInMacOs", "JYV.app/Contents/jyv-desktop",
                                 info_plist(PlistForm::Xml, "jyv-next"), "JYV.app/Contents/jyv-desktop"},
                      ChoiceCase{"MacOsNotInContents", "JYV.app/MacOS/jyv-desktop",
                                 info_plist(PlistForm::Xml, "jyv-next"), "JYV.app/MacOS/jyv-desktop"}),
    [](auto const& info) { return info.param.name; });

struct Restarted {
    int exit_status;
    std::string output; // what the started program printed
};

// Calls start_from_bundle in a child process whose standard output, inherited by the program it starts,
// is a pipe; the pipe ends when both have ended, so the whole output is there. The child ends with 0
// when the program started.
Restarted restart_in_child(std::filesystem::path const& running, std::vector<std::string> const& arguments) {
    auto const run = jyv::test::run_forked([&] {
        ::setenv("JYV_RESTART_MARK", "inherited", 1);
        ::_exit(start_from_bundle(running, arguments).has_value() ? 0 : 1);
    });
    return {run.status, run.output};
}

void install_recorder(std::filesystem::path const& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(JYV_RESTART_RECORDER, path);
}

TEST(StartFromBundle, StartsTheProgramTheBundleNamesWithTheArguments) {
    jyv::test::TempDir folder;
    auto const macos = folder.path() / "JYV.app/Contents/MacOS";
    install_recorder(macos / "jyv-desktop");
    install_recorder(macos / "jyv-next");
    jyv::test::write_file(folder.path() / "JYV.app/Contents/Info.plist",
                          info_plist(PlistForm::Binary, "jyv-next"));

    auto const restarted = restart_in_child(macos / "jyv-desktop", {"--resume", "two words", ""});

    EXPECT_EQ(restarted.exit_status, 0);
    EXPECT_EQ(restarted.output, (macos / "jyv-next").string() + "\n--resume\ntwo words\n\nmark=inherited\n");
}

TEST(StartFromBundle, StartsTheRunningExecutableOutsideABundle) {
    jyv::test::TempDir folder;
    auto const running = folder.path() / "bin/jyv-desktop";
    install_recorder(running);

    auto const restarted = restart_in_child(running, {});

    EXPECT_EQ(restarted.exit_status, 0);
    EXPECT_EQ(restarted.output, running.string() + "\nmark=inherited\n");
}

struct UnstartableCase {
    std::string name;
    std::optional<std::string> content; // of the named program; none: it is missing
    std::filesystem::perms mode;
    std::string reason;
};

void PrintTo(UnstartableCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

class UnstartableProgramTest : public ::testing::TestWithParam<UnstartableCase> {};

TEST_P(UnstartableProgramTest, FailsSayingWhichProgramAndWhy) {
    jyv::test::TempDir folder;
    auto const macos = folder.path() / "JYV.app/Contents/MacOS";
    install_recorder(macos / "jyv-desktop");
    jyv::test::write_file(folder.path() / "JYV.app/Contents/Info.plist", info_plist(PlistForm::Xml, "next"));
    if (GetParam().content) {
        jyv::test::write_file(macos / "next", *GetParam().content);
        std::filesystem::permissions(macos / "next", GetParam().mode);
    }

    auto const started = start_from_bundle(macos / "jyv-desktop", {});

    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message,
              "cannot start " + (macos / "next").string() + ": " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UnstartableProgramTest,
    ::testing::Values(
        UnstartableCase{"Missing", std::nullopt, std::filesystem::perms::none, "No such file or directory"},
        UnstartableCase{"NotExecutable", "#!/bin/sh\n", std::filesystem::perms(0644), "Permission denied"},
        UnstartableCase{"NoProgramTheSystemRuns", "x", std::filesystem::perms(0755), "Exec format error"}),
    [](auto const& info) { return info.param.name; });

} // namespace
} // namespace trellis::app
