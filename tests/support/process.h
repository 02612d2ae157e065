#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace jyv::test {

// Runs a program found on PATH with standard input from /dev/null, waits for it and gives its exit
// status (-1 when it could not start or did not exit normally). No shell is involved.
int run_program(std::vector<std::string> const& argv);

// A program running beside the test (found on PATH, standard input from /dev/null) whose standard
// output the test reads. The destructor ends it with SIGTERM and waits for it.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> const& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // The next line of its standard output without the line end; empty at the end of the output or when
    // no whole line came within `timeout`.
    std::string read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_buffer;
};

struct ForkedRun {
    int status = -1;    // the exit status, -1 when the child did not exit normally
    std::string output; // everything written to its standard output
};

// Runs `child` in a forked process whose standard output is a pipe and reads the pipe to its end, so the
// output of a program that inherits it (one the child execs or starts) is all there. `child` ends the
// process itself (exec, _exit); when it returns, the child exits with 127.
ForkedRun run_forked(std::function<void()> const& child);

} // namespace jyv::test
