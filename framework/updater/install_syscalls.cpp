#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <framework/updater/install_syscalls.h>

extern char** environ;

namespace trellis::updater {

Error os_error(int code) {
    char buffer[256];
    // The GNU strerror_r, which may answer with a static text instead of filling the buffer.
    char const* description = strerror_r(code, buffer, sizeof buffer);
    return Error{std::string(description) + " (os error " + std::to_string(code) + ")"};
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool something_exists_at(std::filesystem::path const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

void remove_entry(int parent_fd, char const* name) {
    struct stat info;
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent_fd, name, 0);
        return;
    }
    // An unpacked archive may hold folders without the owner's write or search bit; their entries could
    // not be deleted otherwise.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(parent_fd, name, (info.st_mode & 07777) | S_IRWXU, 0);
    int const fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* folder = ::fdopendir(fd)) {
        while (dirent const* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                remove_entry(fd, entry->d_name);
        }
        ::closedir(folder);
    } else {
        ::close(fd);
    }
    ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

} // namespace

void remove_tree(std::filesystem::path const& path) {
    remove_entry(AT_FDCWD, path.c_str());
}

Result<int> run_and_wait(std::vector<std::string> const& arguments) {
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid;
    if (int const code = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); code != 0)
        return os_error(code);
    int status;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            return os_error(errno);
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace trellis::updater
