#include <array>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <tests/support/process.h>
#include <unistd.h>

#include <framework/app/standard_streams.h>

namespace trellis::app {
namespace {

// What a descriptor leads to and how it is open: "/dev/null r", "pipe:[123] w", or "closed".
std::string describe(int fd) {
    int const flags = fcntl(fd, F_GETFL);
    if (flags == -1)
        return "closed";
    std::array<char, 256> target{};
    auto const length =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target.data(), target.size());
    std::string const mode = (flags & O_ACCMODE) == O_RDONLY   ? "r"
                             : (flags & O_ACCMODE) == O_WRONLY ? "w"
                                                               : "rw";
    return std::string(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0) + " " + mode;
}

struct Case {
    char const* name;
    std::array<bool, 3> closed; // which of 0, 1 and 2 the process starts without
};

class OpenClosedStandardStreams : public ::testing::TestWithParam<Case> {};

// In a child process that starts with some of its standard descriptors closed: afterwards the closed
// ones lead to /dev/null, opened for reading (0) or writing (1, 2), and the others are as they were.
TEST_P(OpenClosedStandardStreams, OpensDevNullInTheGaps) {
    auto const closed = GetParam().closed;
    auto const run = jyv::test::run_forked([&] {
        int const report = dup(STDOUT_FILENO); // the pipe the test reads, kept above the three
        std::array<std::string, 3> before;
        for (int fd = 0; fd < 3; ++fd)
            before[fd] = describe(fd);
        for (int fd = 0; fd < 3; ++fd)
            if (closed[fd])
                close(fd);

        open_closed_standard_streams();

        std::string lines;
        for (int fd = 0; fd < 3; ++fd) {
            std::string const expected =
                closed[fd] ? std::string("/dev/null ") + (fd == 0 ? "r" : "w") : before[fd];
            std::string const found = describe(fd);
            lines += found == expected ? "ok\n"
                                       : std::to_string(fd) + ": " + found + ", expected " + expected + "\n";
        }
        (void)write(report, lines.data(), lines.size());
        _exit(0);
    });

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ok\nok\nok\n");
}

INSTANTIATE_TEST_SUITE_P(StandardStreams, OpenClosedStandardStreams,
                         ::testing::Values(Case{"none", {false, false, false}},
                                           Case{"output", {false, true, false}},
                                           Case{"input", {true, false, false}},
                                           Case{"error", {false, false, true}},
                                           Case{"all_three", {true, true, true}}),
                         [](auto const& info) { return info.param.name; });

} // namespace
} // namespace trellis::app
