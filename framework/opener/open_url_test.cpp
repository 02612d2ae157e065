#include <gtest/gtest.h>
#include <tests/support/opener_recorder.h>
#include <tests/support/temp_dir.h>

#include <framework/opener/launcher.h>

namespace trellis::opener {
namespace {

using jyv::test::TempDir;
using testing::RecordingLauncher;

class HandsOverOneArgument : public ::testing::TestWithParam<std::string> {};

// Whatever a page puts into an address reaches the launcher as one argument, byte for byte: no shell
// splits, expands or runs any of it, and a leading dash is not taken apart by us.
TEST_P(HandsOverOneArgument, Unchanged) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());
    std::string const address = GetParam();

    auto const result = detail::run_opener(launcher.program(), address);

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(launcher.arguments(), std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(RunOpener, HandsOverOneArgument,
                         ::testing::Values("https://example.com/", "https://example.com/a b/c  d",
                                           "https://example.com/?q=\"x\"&r='y'",
                                           "https://example.com/;touch pwned;",
                                           "https://example.com/$(touch pwned)",
                                           "https://example.com/`touch pwned`",
                                           "mailto:a@example.com?subject=a%20b|c>pwned", "-h", "--version",
                                           "https://example.com/*", "line\nbreak", ""));

TEST(RunOpener, StandardStreamsLeadToDevNull) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());

    ASSERT_TRUE(detail::run_opener(launcher.program(), "https://example.com/").has_value());

    EXPECT_EQ(launcher.streams(), "/dev/null /dev/null /dev/null");
}

struct Failure {
    char const* name;
    char const* ending;                // how the launcher script ends; null: no launcher at that path
    char const* message_after_program; // the error text after the launcher's path
};

class RunOpenerFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(RunOpenerFailure, IsAnError) {
    TempDir folder;
    auto const failure = GetParam();
    std::filesystem::path program = folder.path() / "missing";
    std::string prefix;
    if (failure.ending != nullptr) {
        program = RecordingLauncher(folder.path(), failure.ending).program();
    } else {
        prefix = "cannot start ";
    }

    auto const result = detail::run_opener(program, "https://example.com/");

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, prefix + program.string() + failure.message_after_program);
}

INSTANTIATE_TEST_SUITE_P(RunOpener, RunOpenerFailure,
                         ::testing::Values(Failure{"NonZeroStatus", "exit 3", " exited with status 3"},
                                           Failure{"Killed", "kill -KILL $$", " ended by signal 9"},
                                           Failure{"MissingProgram", nullptr, ": No such file or directory"}),
                         [](auto const& info) { return info.param.name; });

TEST(RunOpener, ProgramThatCannotBeExecutedIsAnError) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());
    std::filesystem::permissions(launcher.program(), std::filesystem::perms::owner_read);

    auto const result = detail::run_opener(launcher.program(), "https://example.com/");

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "cannot start " + launcher.program().string() + ": Permission denied");
    EXPECT_FALSE(launcher.was_run());
}

TEST(RunOpener, AddressWithNulByteIsRefusedBeforeAnythingRuns) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());

    auto const result = detail::run_opener(launcher.program(), std::string_view("https://a.example/\0b", 20));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "the address contains a NUL byte");
    EXPECT_FALSE(launcher.was_run());
}

} // namespace
} // namespace trellis::opener
