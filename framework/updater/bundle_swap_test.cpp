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

    TempDir m_scratch;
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

    auto const replaced = replace_bundle(m_bundle, m_new_bundle, m_backup, steps);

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
                               "",
                               ""},
                      SwapCase{"SwapNotPermittedGoesToTheAdministrator",
                               EPERM,
                               {},
                               {},
                               {"exchange N B", "administrator"},
                               "",
                               "new",
                               "",
                               ""},
                      SwapCase{"MovingAsideDeniedGoesToTheAdministrator",
                               EINVAL,
                               {{1, EACCES}},
                               {},
                               {"exchange N B", "move B K", "administrator"},
                               "",
                               "new",
                               "",
                               ""},
                      SwapCase{"MovingInDeniedGoesToTheAdministratorAfterTheOldBundleIsBack",
                               EINVAL,
                               {{2, EPERM}},
                               {},
                               {"exchange N B", "move B K", "move N B", "move K B", "administrator"},
                               "",
                               "new",
                               "",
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

TEST_F(SwapTest, TheAdministratorCommandKeepsAwkwardNamesWhole) {
    for (auto const* folder : {"apps", "work-new", "work-backup"})
        remove_tree(m_scratch.path() / folder);
    use_names("it's \"JYV\" $HOME `touch x` \\ ;&&|.app", "-new\nline *", "back'up'");
    ScriptedSteps steps;
    steps.exchange_error = EACCES;

    auto const replaced = replace_bundle(m_bundle, m_new_bundle, m_backup, steps);

    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_EQ(version_at(m_bundle), "new");
    EXPECT_FALSE(something_exists_at(m_new_bundle));
    EXPECT_FALSE(something_exists_at(m_backup));
    EXPECT_EQ(testing::names_in(m_scratch.path() / "apps"),
              std::vector<std::string>{m_bundle.filename().string()});
    EXPECT_FALSE(something_exists_at(m_scratch.path() / "x"));
    EXPECT_FALSE(something_exists_at("x"));
}

TEST_F(SwapTest, TheAdministratorPutsTheOldBundleBackWhenTheMoveInFails) {
    remove_tree(m_new_bundle);
    ScriptedSteps steps;
    steps.exchange_error = EACCES;

    auto const replaced = replace_bundle(m_bundle, m_new_bundle, m_backup, steps);

    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().message, "Failed to move the new app into place");
    EXPECT_EQ(version_at(m_bundle), "old");
    EXPECT_FALSE(something_exists_at(m_backup));
}

TEST_F(SwapTest, TheAdministratorNeverMovesTheNewBundleIntoTheOldOne) {
    auto const old = snapshot(m_bundle);
    remove_tree(m_backup.parent_path());
    ScriptedSteps steps;
    steps.exchange_error = EACCES;

    auto const replaced = replace_bundle(m_bundle, m_new_bundle, m_backup, steps);

    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().message, "Failed to move the new app into place");
    EXPECT_EQ(snapshot(m_bundle), old);
    EXPECT_EQ(version_at(m_new_bundle), "new");
}

} // namespace
} // namespace trellis::updater
