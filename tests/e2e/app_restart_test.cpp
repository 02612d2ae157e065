// AppHandle::restart on a real event loop: a tiny application (app_restart_probe) runs from a bundle laid
// out as JYV.app is, whose Info.plist names the recorder (bundle_restart_recorder) as the program to
// start. Needs an X server.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/process.h>
#include <tests/support/temp_dir.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class Replaced {
    No,
    Yes, // an update put another bundle in the place of the one the probe was started from
};

struct RestartCase {
    std::string name;
    std::string restart_from; // JYV_PROBE_RESTART_FROM
    Replaced replaced;
    std::vector<std::string> arguments;
};

void PrintTo(RestartCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

// A bundle at `bundle` whose Info.plist names `executable` in Contents/MacOS, a copy of `program`.
void make_bundle(fs::path const& bundle, std::string const& executable, fs::path const& program) {
    fs::create_directories(bundle / "Contents/MacOS");
    fs::copy_file(program, bundle / "Contents/MacOS" / executable);
    jyv::test::write_file(bundle / "Contents/Info.plist",
                          R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>test.trellis.app</string>
<key>CFBundleExecutable</key><string>)" +
                              executable + R"(</string>
</dict></plist>
)");
}

struct Ended {
    int exit_status;    // -1 when it did not exit normally
    std::string output; // standard output of the probe and of what it started
    std::string errors; // the probe's standard error
};

// Runs `program` with `arguments` and `environment` added; standard output is a pipe that the program a
// restart starts inherits, so reading it to its end waits for that program too.
Ended run_probe(fs::path const& program, std::vector<std::string> const& arguments,
                std::vector<std::string> const& environment, fs::path const& errors_file) {
    auto const run = jyv::test::run_forked([&] {
        int const errors = ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errors, STDERR_FILENO);
        for (auto const& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
    });
    return {run.status, run.output, jyv::test::read_file(errors_file)};
}

class AppRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(AppRestart, DeliversTheExitEventOnceStartsTheBundlesProgramWithTheSameArgumentsAndExitsZero) {
    auto const& test_case = GetParam();
    jyv::test::TempDir folder;
    auto const bundle = folder.path() / "apps/JYV.app";
    make_bundle(bundle, "recorder", JYV_RESTART_RECORDER);
    fs::copy_file(JYV_RESTART_PROBE, bundle / "Contents/MacOS/jyv-desktop");
    std::vector<std::string> environment{"JYV_RESTART_MARK=inherited",
                                         "JYV_PROBE_RESTART_FROM=" + test_case.restart_from};
    std::string expected_program = "recorder";
    if (test_case.replaced == Replaced::Yes) {
        make_bundle(folder.path() / "apps/next.app", "recorder-next", JYV_RESTART_RECORDER);
        environment.push_back("JYV_PROBE_NEXT_BUNDLE=" + (folder.path() / "apps/next.app").string());
        expected_program = "recorder-next";
    }

    auto const ended = run_probe(bundle / "Contents/MacOS/jyv-desktop", test_case.arguments, environment,
                                 folder.path() / "probe.stderr");

    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.errors, "ready;exit;");
    std::string expected_output = (bundle / "Contents/MacOS" / expected_program).string() + "\n";
    for (auto const& argument : test_case.arguments)
        expected_output += argument + "\n";
    EXPECT_EQ(ended.output, expected_output + "mark=inherited\n");
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, AppRestart,
    testing::Values(RestartCase{"OnTheMainThread", "main", Replaced::No, {"--first", "two words", ""}},
                    RestartCase{"FromAnotherThread", "thread", Replaced::No, {"--first", "two words", ""}},
                    RestartCase{"WithoutArguments", "main", Replaced::No, {}},
                    RestartCase{
                        "AfterTheBundleWasReplaced", "main", Replaced::Yes, {"--first", "two words"}}),
    [](auto const& info) { return info.param.name; });

// An update left a bundle whose program the system cannot run (one byte, execute bit set): the restart
// says why on standard error and comes back, and the application goes on until it quits by itself.
TEST(AppRestartFailure, LeavesTheApplicationRunning) {
    for (std::string const from : {"main", "thread"}) {
        SCOPED_TRACE(from);
        jyv::test::TempDir folder;
        auto const bundle = folder.path() / "apps/JYV.app";
        make_bundle(bundle, "jyv-desktop", JYV_RESTART_PROBE);
        auto const next = folder.path() / "apps/next.app";
        make_bundle(next, "unrunnable", JYV_RESTART_RECORDER);
        jyv::test::write_file(next / "Contents/MacOS/unrunnable", "x");
        fs::permissions(next / "Contents/MacOS/unrunnable", fs::perms(0755));

        auto const ended =
            run_probe(bundle / "Contents/MacOS/jyv-desktop", {},
                      {"JYV_PROBE_RESTART_FROM=" + from, "JYV_PROBE_NEXT_BUNDLE=" + next.string()},
                      folder.path() / "probe.stderr");

        EXPECT_EQ(ended.exit_status, 7);
        EXPECT_EQ(ended.errors, "ready;exit;Failed to restart: cannot start " +
                                    (bundle / "Contents/MacOS/unrunnable").string() +
                                    ": Exec format error\nstill running;");
        EXPECT_EQ(ended.output, "");
    }
}

} // namespace
