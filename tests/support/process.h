#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace jyv::test {

// Runs a program found on PATH with standard input from /dev/null, waits for it and gives its exit
// status (-1 when it could not start or did not exit normally). No shell is involved.
int run_program(std::vector<std::string> const& argv);

// A program running beside the test whose standard output the test reads. The destructor ends it
// with SIGTERM and waits for it.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> const& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // The next line of its standard output without the line end; empty at the end of the output.
    std::string read_line();

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

} // namespace jyv::test
