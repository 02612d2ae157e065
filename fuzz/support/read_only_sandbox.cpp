#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <fuzz/support/check.h>
#include <fuzz/support/read_only_sandbox.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace jyv::fuzz {

namespace fs = std::filesystem;

namespace {

void write_file(char const* path, std::string const& text) {
    int const fd = ::open(path, O_WRONLY | O_CLOEXEC);
    check(fd >= 0, "the user namespace can be set up", path);
    bool const written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    check(written, "the user namespace can be set up", path);
}

void enter_namespaces() {
    if (::geteuid() == 0) {
        check(::unshare(CLONE_NEWNS) == 0, "a mount namespace can be made", std::strerror(errno));
        return;
    }
    auto const uid = ::geteuid();
    auto const gid = ::getegid();
    check(::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0, "a user and mount namespace can be made",
          std::strerror(errno));
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

struct MountPoint {
    std::string path;
    unsigned long flags; // the per-mount flags it has, which a remount must keep
};

std::string decode_octal_escapes(std::string const& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

unsigned long mount_flags(std::string const& options) {
    static std::pair<std::string_view, unsigned long> const known[] = {
        {"nosuid", MS_NOSUID},   {"nodev", MS_NODEV},           {"noexec", MS_NOEXEC},
        {"noatime", MS_NOATIME}, {"nodiratime", MS_NODIRATIME}, {"relatime", MS_RELATIME},
    };
    unsigned long flags = 0;
    std::istringstream list(options);
    std::string option;
    while (std::getline(list, option, ',')) {
        for (auto const& [name, flag] : known) {
            if (option == name)
                flags |= flag;
        }
    }
    return flags;
}

// The mount points of this namespace, from /proc/self/mountinfo.
std::vector<MountPoint> mount_points() {
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::vector<MountPoint> points;
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options;
        fields >> id >> parent >> device >> root >> point >> options;
        points.push_back({decode_octal_escapes(point), mount_flags(options)});
    }
    return points;
}

bool is_inside_any(std::string const& path, std::vector<std::string> const& folders) {
    return std::ranges::any_of(folders, [&](std::string const& folder) {
        return path.starts_with(folder) && path.size() > folder.size() &&
               (folder.ends_with('/') || path[folder.size()] == '/');
    });
}

} // namespace

void enter_read_only_sandbox(std::vector<fs::path> const& writable) {
    enter_namespaces();
    check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "mounts can be made private",
          std::strerror(errno));
    std::vector<std::string> kept;
    for (auto const& folder : writable) {
        auto const path = fs::canonical(folder).string();
        check(::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0,
              "a writable folder is kept", path + ": " + std::strerror(errno));
        kept.push_back(path);
    }
    for (auto const& point : mount_points()) {
        if (std::ranges::find(kept, point.path) != kept.end())
            continue;
        auto const flags = MS_REMOUNT | MS_BIND | MS_RDONLY | point.flags;
        // A mount point that has gone since the list was read is not reachable, nor one inside a kept
        // folder, which the kept folder's bind mount hides (a scratch mounted by the libFuzzer process
        // that started this one): there the path is no mount point any more.
        if (::mount(nullptr, point.path.c_str(), nullptr, flags, nullptr) != 0)
            check(errno == ENOENT || (errno == EINVAL && is_inside_any(point.path, kept)),
                  "a mount becomes read-only", point.path + ": " + std::strerror(errno));
    }
}

} // namespace jyv::fuzz
