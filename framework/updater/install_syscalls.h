#pragma once

#include <cerrno>
#include <concepts>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <framework/core/result.h>

namespace trellis::updater {

// An operating-system error as the updater reports it: "<description> (os error <number>)".
Error os_error(int code);

// Turns the return value of a call that fails with -1 and errno into a result. errno is read here, at
// once, so the clean-up a caller does after a failure cannot change the number that is reported.
template <std::signed_integral T>
Result<T> check_syscall(T return_value) {
    if (return_value == -1)
        return os_error(errno);
    return return_value;
}

// A file descriptor that is closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Whether anything, a dangling symbolic link included, is at the path.
bool something_exists_at(std::filesystem::path const& path);

// Deletes a file or a whole folder tree, making read-only folders writable on the way down. Failures are
// ignored: every caller is cleaning up after its outcome is already decided.
void remove_tree(std::filesystem::path const& path);

// Starts a program (the first argument is its path) with the process's environment and waits for it.
// Gives its exit status, or 128 plus the signal number when a signal ended it, as a shell does.
Result<int> run_and_wait(std::vector<std::string> const& arguments);

} // namespace trellis::updater
