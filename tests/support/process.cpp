#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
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

std::string ChildProcess::read_line(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto const end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{m_stdout, POLLIN, 0};
        if (left.count() <= 0)
            return {};
        if (int const ready = poll(&readable, 1, static_cast<int>(left.count())); ready <= 0) {
            if (ready == -1 && errno == EINTR)
                continue;
            return {};
        }
        char chunk[256];
        auto const count = read(m_stdout, chunk, sizeof chunk);
        if (count == -1 && errno == EINTR)
            continue;
        if (count <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

ForkedRun run_forked(std::function<void()> const& child) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    pid_t const pid = fork();
    if (pid == -1) {
        close(ends[0]);
        close(ends[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so a program the child execs keeps the pipe.
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        child();
        _exit(127);
    }
    close(ends[1]);
    ForkedRun run;
    char buffer[4096];
    while (true) {
        auto const length = read(ends[0], buffer, sizeof buffer);
        if (length == -1 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(length));
    }
    close(ends[0]);
    run.status = wait_for(pid);
    return run;
}

} // namespace jyv::test
