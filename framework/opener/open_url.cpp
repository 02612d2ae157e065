#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <framework/opener/launcher.h>
#include <framework/opener/opener.h>

extern char** environ;

namespace trellis::opener {

namespace {

// Owns a posix_spawn file-actions object for the length of one launch.
class FileActions {
public:
    FileActions() : m_init_error(posix_spawn_file_actions_init(&m_actions)) {}
    ~FileActions() {
        if (m_init_error == 0)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    FileActions(FileActions const&) = delete;
    FileActions& operator=(FileActions const&) = delete;

    // Connects standard input, output and error to /dev/null; an error number on failure.
    int silence_standard_streams() {
        if (m_init_error != 0)
            return m_init_error;
        for (int const fd : {0, 1, 2}) {
            int const flags = fd == 0 ? O_RDONLY : O_WRONLY;
            if (int const error = posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0);
                error != 0)
                return error;
        }
        return 0;
    }

    posix_spawn_file_actions_t const* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    int m_init_error;
};

Error launch_error(std::filesystem::path const& launcher, int error_number) {
    return Error{"cannot start " + launcher.string() + ": " + std::strerror(error_number)};
}

} // namespace

Result<void> detail::run_opener(std::filesystem::path const& launcher, std::string_view address) {
    // The argument is handed over as a C string: an embedded NUL would silently cut the address.
    if (address.find('\0') != std::string_view::npos)
        return Error{"the address contains a NUL byte"};

    FileActions actions;
    if (int const error = actions.silence_standard_streams(); error != 0)
        return launch_error(launcher, error);

    std::string program = launcher.string();
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (int const error = posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv, environ);
        error != 0)
        return launch_error(launcher, error);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{"waitpid for " + program + ": " + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    if (WIFSIGNALED(status))
        return Error{program + " ended by signal " + std::to_string(WTERMSIG(status))};
    return Error{program + " exited with status " + std::to_string(WEXITSTATUS(status))};
}

Result<void> open_url(std::string_view address) {
    return detail::run_opener(detail::default_launcher, address);
}

} // namespace trellis::opener
