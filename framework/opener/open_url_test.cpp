#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/opener_recorder.h>
#include <tests/support/temp_dir.h>

#include <framework/opener/launcher.h>

namespace trellis::opener {
namespace {

using jyv::test::TempDir;
using testing::RecordingLauncher;
using testing::run_opener_to_end;
using testing::run_until_ended;

class HandsOverOneArgument : public ::testing::TestWithParam<std::string> {};

// Whatever a page puts into an address reaches the launcher as one argument, byte for byte: no shell
// splits, expands or runs any of it, and a leading dash is not taken apart by us.
TEST_P(HandsOverOneArgument, Unchanged) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());
    std::string const address = GetParam();

    auto const result = run_opener_to_end(launcher.program(), address);

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(launcher.arguments(), std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(StartOpener, HandsOverOneArgument,
                         ::testing::Values("https://example.com/", "https://example.com/a b/c  d",
                                           "https://example.com/?q=\"x\"&r='y'",
                                           "https://example.com/;touch pwned;",
                                           "https://example.com/$(touch pwned)",
                                           "https://example.com/`touch pwned`",
                                           "mailto:a@example.com?subject=a%20b|c>pwned", "-h", "--version",
                                           "https://example.com/*", "line\nbreak", ""));

TEST(StartOpener, StandardStreamsLeadToDevNull) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());

    ASSERT_TRUE(run_opener_to_end(launcher.program(), "https://example.com/").has_value());

    EXPECT_EQ(launcher.streams(), "/dev/null /dev/null /dev/null");
}

// How the launcher ended reaches the caller's callback once the main context has reaped it.
struct Ending {
    char const* name;
    char const* ending;  // how the launcher script ends
    char const* message; // the error text after the launcher's path
};

class StartOpenerEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(StartOpenerEnding, IsReported) {
    TempDir folder;
    RecordingLauncher launcher(folder.path(), GetParam().ending);

    auto const result = run_opener_to_end(launcher.program(), "https://example.com/");

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, launcher.program().string() + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(StartOpener, StartOpenerEnding,
                         ::testing::Values(Ending{"NonZeroStatus", "exit 3", " exited with status 3"},
                                           Ending{"Killed", "kill -KILL $$", " ended by signal 9"}),
                         [](auto const& info) { return info.param.name; });

// The call comes back while the launcher still runs, as a launcher that lasts as long as the browser
// does; the launcher is reaped once it ends.
TEST(StartOpener, ComesBackWithoutWaitingForTheLauncher) {
    TempDir folder;
    auto const release = folder.path() / "release";
    RecordingLauncher launcher(folder.path(),
                               "while [ ! -e '" + release.string() + "' ]; do sleep 0.02; done");

    auto const result = run_until_ended([&](detail::Ended ended) {
        auto started = detail::start_opener(launcher.program(), "https://example.com/", std::move(ended));
        // Reached only because the start did not wait: the launcher goes on until it sees this file.
        jyv::test::write_file(release, "");
        return started;
    });

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(launcher.arguments(), std::vector<std::string>{"https://example.com/"});
}

// The words after the program's path are GLib's; they carry the system's reason.
void expect_cannot_start(Result<void> const& result, std::filesystem::path const& program,
                         std::string_view reason) {
    ASSERT_FALSE(result.has_value());
    auto const& message = result.error().message;
    EXPECT_TRUE(message.starts_with("cannot start " + program.string() + ": ")) << message;
    EXPECT_NE(message.find(reason), std::string::npos) << message;
}

TEST(StartOpener, MissingProgramIsAnError) {
    TempDir folder;
    auto const program = folder.path() / "missing";

    auto const result = detail::start_opener(program, "https://example.com/");

    expect_cannot_start(result, program, "No such file or directory");
}

TEST(StartOpener, ProgramThatCannotBeExecutedIsAnError) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());
    std::filesystem::permissions(launcher.program(), std::filesystem::perms::owner_read);

    auto const result = detail::start_opener(launcher.program(), "https://example.com/");

    expect_cannot_start(result, launcher.program(), "Permission denied");
    EXPECT_FALSE(launcher.was_run());
}

TEST(StartOpener, AddressWithNulByteIsRefusedBeforeAnythingRuns) {
    TempDir folder;
    RecordingLauncher launcher(folder.path());

    auto const result =
        detail::start_opener(launcher.program(), std::string_view("https://a.example/\0b", 20));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "the address contains a NUL byte");
    EXPECT_FALSE(launcher.was_run());
}

} // namespace
} // namespace trellis::opener
