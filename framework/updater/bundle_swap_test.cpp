#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <tests/support/bundle_archives.h>
#include <tests/support/temp_dir.h>

#include <framework/updater/bundle_swap.h>
#include <framework/updater/install_syscalls.h>

namespace trellis::updater {
namespace {

using jyv::test::TempDir;
using testing::ScriptedSteps;
using testing::snapshot;

// The bundle, the new bundle and the backup path, each in a folder of its own as an installation has them.
class SwapTest : public ::testing::Test {
protected:
    SwapTest() { use_names("JYV.app", "new", "current_app"); }

    void use_names(std::string const& bundle, std::string const& new_bundle, std::string const& backup) {
        m_bundle = m_scratch.path() / "apps" / bundle;
        m_new_bundle = m_scratch.path() / "work-new" / new_bundle;
        m_backup = m_scratch.path() / "work-backup" / backup;
        m_administrator_folder = m_scratch.path() / "apps" / ".administrator";
        testing::make_tree(m_bundle, {{"version", testing::EntryKind::File, 0644, "old"}});
        testing::make_tree(m_new_bundle, {{"version", testing::EntryKind::File, 0644, "new"}});
        std::filesystem::create_directories(m_backup.parent_path());
    }

    // "old", "new", or "" when nothing is there.
    static std::string version_at(std::filesystem::path const& bundle) {
        std::ifstream file(bundle / "version");
        std::string version;
        std::getline(file, version);
        return version;
    }

    // "exchange N B" with B, N and K standing for the bundle, the new bundle and the backup.
    std::vector<std::string> expand(std::vector<std::string> const& calls) const {
        std::vector<std::string> expanded;
        for (auto const& call : calls) {
            std::istringstream words(call);
            std::string word;
            std::string text;
            while (words >> word) {
                if (!text.empty())
                    text += " ";
                text += word == "B"   ? m_bundle.string()
                        : word == "N" ? m_new_bundle.string()
                        : word == "K" ? m_backup.string()
                                      : word;
            }
            expanded.push_back(text);
        }
        return expanded;
    }

    SwapPaths paths() const { return {m_bundle, m_new_bundle, m_backup, m_administrator_folder}; }

    TempDir m_scratch;
    std::filesystem::path m_administrator_folder;
    std::filesystem::path m_bundle;
    std::filesystem::path m_new_bundle;
    std::filesystem::path m_backup;
};

struct SwapCase {
    std::string name;
    std::optional<int> exchange_error;
    std::map<int, int> move_errors;
    std::optional<bool> administrator_result; // unset: the command runs in /bin/sh
    std::vector<std::string> calls;
    std::string error; // empty for success
    std::string at_bundle;
    std::string at_new_bundle;
    std::string at_backup;
};

// Test names, not bytes, in the output.
void PrintTo(SwapCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

class SwapOrderTest : public SwapTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapOrderTest, TakesTheStepsInOrderAndLeavesEachBundleWhereExpected) {
    auto const& expected = GetParam();
    ScriptedSteps steps;
    steps.exchange_error = expected.exchange_error;
    steps.move_errors = expected.move_errors;
    steps.administrator_result = expected.administrator_result;

    auto const replaced = replace_bundle(paths(), NewBundlePlace::BundleDevice, steps);

    EXPECT_EQ(steps.calls, expand(expected.calls));
    EXPECT_EQ(replaced.has_value() ? "" : replaced.error().message, expected.error);
    EXPECT_EQ(version_at(m_bundle), expected.at_bundle);
    EXPECT_EQ(version_at(m_new_bundle), expected.at_new_bundle);
    EXPECT_EQ(version_at(m_backup), expected.at_backup);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SwapOrderTest,
    ::testing::Values(SwapCase{"Swap", {}, {}, {}, {"exchange N B"}, "", "new", "old", ""},
                      SwapCase{"MovesWhenTheFileSystemCannotSwap",
                               EINVAL,
                               {},
                               {},
                               {"exchange N B", "move B K", "move N B"},
                               "",
                               "new",
                               "",
                               "old"},
                      SwapCase{"MovingAsideFails",
                               EINVAL,
                               {{1, EIO}},
                               {},
                               {"exchange N B", "move B K"},
                               "Input/output error (os error 5)",
                               "old",
                               "new",
                               ""},
                      SwapCase{"MovingInFailsAndTheOldBundleGoesBack",
                               EINVAL,
                               {{2, EIO}},
                               {},
                               {"exchange N B", "move B K", "move N B", "move K B"},
                               "Input/output error (os error 5)",
                               "old",
                               "new",
                               ""},
                      SwapCase{"MovingInAndBackFailKeepsTheMoveInError",
                               EINVAL,
                               {{2, EIO}, {3, ENOSPC}},
                               {},
                               {"exchange N B", "move B K", "move N B", "move K B"},
                               "Input/output error (os error 5)",
                               "",
                               "new",
                               "old"},
                      SwapCase{"SwapDeniedGoesToTheAdministrator",
                               EACCES,
                               {},
                               {},
                               {"exchange N B", "administrator"},
                               "",
                               "new",
                               "new",
                               ""},
                      SwapCase{"SwapNotPermittedGoesToTheAdministrator",
                               EPERM,
                               {},
                               {},
                               {"exchange N B", "administrator"},
                               "",
                               "new",
                               "new",
                               ""},
                      SwapCase{"MovingAsideDeniedGoesToTheAdministrator",
                               EINVAL,
                               {{1, EACCES}},
                               {},
                               {"exchange N B", "move B K", "administrator"},
                               "",
                               "new",
                               "new",
                               ""},
                      SwapCase{"MovingInDeniedGoesToTheAdministratorAfterTheOldBundleIsBack",
                               EINVAL,
                               {{2, EPERM}},
                               {},
                               {"exchange N B", "move B K", "move N B", "move K B", "administrator"},
                               "",
                               "new",
                               "new",
                               ""},
                      SwapCase{"TheAdministratorStepFails",
                               EACCES,
                               {},
                               false,
                               {"exchange N B", "administrator"},
                               "Failed to move the new app into place",
                               "old",
                               "new",
                               ""}),
    [](auto const& info) { return info.param.name; });

TEST_F(SwapTest, TheAdministratorGetsThePathsAsArgumentsNeverInTheScript) {
    for (auto const* folder : {"apps", "work-new", "work-backup"})
        remove_tree(m_scratch.path() / folder);
    use_names("it's \"JYV\" $HOME `touch x` \\ ;&&|.app", "-new\nline *", "back'up'");
    m_administrator_folder = m_scratch.path() / "apps" / "$(touch y) '\".admin";
    ScriptedSteps steps;
    steps.exchange_error = EACCES;

    auto const replaced = replace_bundle(paths(), NewBundlePlace::BundleDevice, steps);

    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    ASSERT_TRUE(steps.administrator_command);
    auto const& command = *steps.administrator_command;
    ASSERT_EQ(command.size(), 7u);
    EXPECT_EQ(
        (std::vector<std::string>{command[0], command[1], command[3], command[4], command[5], command[6]}),
        (std::vector<std::string>{"/bin/sh", "-c", "sh", m_bundle.string(), m_new_bundle.string(),
                                  m_administrator_folder.string()}));
    for (auto const& path : {m_bundle, m_new_bundle, m_administrator_folder})
        EXPECT_EQ(command[2].find(path.filename().string()), std::string::npos) << command[2];
    EXPECT_EQ(version_at(m_bundle), "new");
    EXPECT_EQ(testing::names_in(m_scratch.path() / "apps"),
              std::vector<std::string>{m_bundle.filename().string()});
    for (auto const* name : {"x", "y"}) {
        EXPECT_FALSE(something_exists_at(m_scratch.path() / name));
        EXPECT_FALSE(something_exists_at(name));
    }
}

TEST_F(SwapTest, FromAnotherDeviceOnlyTheAdministratorBringsTheNewBundleOver) {
    ScriptedSteps steps;

    auto const replaced = replace_bundle(paths(), NewBundlePlace::OtherDevice, steps);

    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_EQ(steps.calls, std::vector<std::string>{"administrator"});
    EXPECT_EQ(version_at(m_bundle), "new");
    EXPECT_EQ(testing::names_in(m_scratch.path() / "apps"), std::vector<std::string>{"JYV.app"});
}

struct AdministratorFailureCase {
    std::string name;
    bool new_bundle_missing;          // the copy fails
    bool administrator_folder_exists; // making it fails
};

void PrintTo(AdministratorFailureCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

class AdministratorFailureTest : public SwapTest,
                                 public ::testing::WithParamInterface<AdministratorFailureCase> {};

TEST_P(AdministratorFailureTest, LeavesTheOldBundleInPlace) {
    auto const old = snapshot(m_bundle);
    if (GetParam().new_bundle_missing)
        remove_tree(m_new_bundle);
    if (GetParam().administrator_folder_exists)
        std::filesystem::create_directory(m_administrator_folder);
    ScriptedSteps steps;

    auto const replaced = replace_bundle(paths(), NewBundlePlace::OtherDevice, steps);

    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().message, "Failed to move the new app into place");
    EXPECT_EQ(snapshot(m_bundle), old);
    EXPECT_EQ(something_exists_at(m_administrator_folder), GetParam().administrator_folder_exists);
    if (GetParam().administrator_folder_exists) {
        EXPECT_EQ(testing::names_in(m_administrator_folder), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, AdministratorFailureTest,
                         ::testing::Values(AdministratorFailureCase{"TheCopyFails", true, false},
                                           AdministratorFailureCase{"ItsFolderIsInTheWay", false, true}),
                         [](auto const& info) { return info.param.name; });

} // namespace
} // namespace trellis::updater
