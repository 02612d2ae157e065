#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tests/support/process.h>
#include <unistd.h>

extern char** environ;

namespace jyv::test {

namespace {

std::vector<char*> c_arguments(std::vector<std::string> const& argv) {
    std::vector<char*> arguments;
    for (auto const& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

// Starts the program with stdin from /dev/null and, when `stdout_fd` is not -1, stdout into it.
pid_t spawn(std::vector<std::string> const& argv, int stdout_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdout_fd != -1)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    auto arguments = c_arguments(argv);
    pid_t pid = -1;
    int const error = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int run_program(std::vector<std::string> const& argv) {
    auto const pid = spawn(argv, -1);
    return pid == -1 ? -1 : wait_for(pid);
}

ChildProcess::ChildProcess(std::vector<std::string> const& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    m_pid = spawn(argv, fds[1]);
    close(fds[1]);
    m_stdout = fds[0];
    if (m_pid == -1) {
        close(m_stdout);
        throw std::runtime_error("could not start " + argv.front());
    }
}

ChildProcess::~ChildProcess() {
    close(m_stdout);
    kill(m_pid, SIGTERM);
    wait_for(m_pid);
}

std::string ChildProcess::read_line() {
    std::string line;
    char c = 0;
    while (true) {
        auto const count = read(m_stdout, &c, 1);
        if (count == -1 && errno == EINTR)
            continue;
        if (count != 1 || c == '\n')
            return line;
        line += c;
    }
}

} // namespace jyv::test
