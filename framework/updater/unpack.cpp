#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/updater/install_syscalls.h>
#include <framework/updater/unpack.h>

namespace trellis::updater {

namespace {

// A libarchive reader, freed with its scope.
class ArchiveReader {
public:
    ArchiveReader() : m_handle(archive_read_new()) {}
    ArchiveReader(ArchiveReader const&) = delete;
    ArchiveReader& operator=(ArchiveReader const&) = delete;
    ~ArchiveReader() { archive_read_free(m_handle); }

    archive* get() const { return m_handle; }

private:
    archive* m_handle;
};

// A folder whose mode is set once everything inside it is written: a mode without the owner's write bit
// would keep its own entries from being made.
struct FolderMode {
    std::vector<std::string> place; // path components below the bundle
    std::string entry_path;         // as the archive names it, for messages
    mode_t mode;
};

Error archive_error(archive* reader) {
    if (char const* text = archive_error_string(reader))
        return Error{text};
    if (int const code = archive_errno(reader); code > 0)
        return os_error(code);
    // libarchive gives neither, for one, when a gzip stream ends inside its trailer.
    return Error{"the archive cannot be read"};
}

Error refused(std::string_view entry_path, std::string_view reason) {
    return Error{"refused archive entry \"" + std::string(entry_path) + "\": " + std::string(reason)};
}

// A path split at "/", without the empty and "." parts, which name no folder.
std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        auto const slash = path.find('/');
        auto const part = path.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Where an entry goes, as path components below the bundle: its path without the archive's top folder.
Result<std::vector<std::string>> place_in_bundle(std::string_view entry_path) {
    if (entry_path.starts_with('/'))
        return refused(entry_path, "its path is absolute");
    auto parts = split_path(entry_path);
    if (std::ranges::find(parts, "..") != parts.end())
        return refused(entry_path, "its path contains \"..\"");
    if (!parts.empty())
        parts.erase(parts.begin());
    return parts;
}

// A link may climb with leading ".." no higher than the bundle, then only descend. A ".." after a name is
// refused even when it looks harmless on paper: the name may be another link, and climbing from where
// that one leads can leave the bundle.
Result<void> check_link_target(std::string_view entry_path, std::size_t depth, char const* target) {
    if (target == nullptr)
        return refused(entry_path, "its link target cannot be read");
    std::string_view const text = target;
    if (text.starts_with('/'))
        return refused(entry_path, "its link target is absolute");
    std::size_t climbs = 0;
    bool named = false;
    for (auto const& part : split_path(text)) {
        if (part != "..") {
            named = true;
        } else if (named) {
            return refused(entry_path, "its link target has \"..\" after a name");
        } else if (++climbs > depth) {
            return refused(entry_path, "its link target leads outside the bundle");
        }
    }
    return {};
}

// Opens the folder at `place` below the bundle, making the folders that are missing. Stepping onto a
// symbolic link refuses the entry, as an earlier entry may have made one that leads anywhere.
Result<FileDescriptor> open_folder(int root_fd, std::span<std::string const> place,
                                   std::string_view entry_path) {
    FileDescriptor folder(TRY(check_syscall(::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))));
    std::string walked;
    for (auto const& name : place) {
        walked += walked.empty() ? name : "/" + name;
        struct stat info;
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode))
                return refused(entry_path,
                               "it would be written through the symbolic link \"" + walked + "\"");
        } else if (errno == ENOENT) {
            TRY(check_syscall(::mkdirat(folder.get(), name.c_str(), 0755)));
        } else {
            return os_error(errno);
        }
        folder = FileDescriptor(TRY(check_syscall(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))));
    }
    return folder;
}

// A later entry of the same path replaces an earlier file or link; it is never written through it.
Result<void> remove_earlier_entry(int parent_fd, std::string const& name) {
    if (::unlinkat(parent_fd, name.c_str(), 0) == -1 && errno != ENOENT)
        return os_error(errno);
    return {};
}

Result<void> write_at(int fd, void const* data, std::size_t size, off_t offset) {
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        auto const written = TRY(check_syscall(::pwrite(fd, bytes, size, offset)));
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return {};
}

Result<void> write_file(archive* reader, archive_entry* entry, int parent_fd, std::string const& name,
                        mode_t mode) {
    TRY_VOID(remove_earlier_entry(parent_fd, name));
    FileDescriptor file(TRY(check_syscall(
        ::openat(parent_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))));
    while (true) {
        void const* block;
        std::size_t size;
        la_int64_t offset;
        int const status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return archive_error(reader);
        TRY_VOID(write_at(file.get(), block, size, static_cast<off_t>(offset)));
    }
    // A sparse entry may end in a hole that no block covers.
    TRY(check_syscall(::ftruncate(file.get(), static_cast<off_t>(archive_entry_size(entry)))));
    TRY(check_syscall(::fchmod(file.get(), mode)));
    return {};
}

Result<void> make_folder(int parent_fd, std::string const& name) {
    if (::mkdirat(parent_fd, name.c_str(), 0700) == 0)
        return {};
    int const code = errno;
    struct stat info;
    if (code == EEXIST && ::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode))
        return {};
    return os_error(code);
}

Result<void> unpack_entry(archive* reader, archive_entry* entry, int root_fd,
                          std::vector<FolderMode>& folders) {
    char const* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr)
        return refused("", "its path cannot be read");
    std::string_view const entry_path = raw_path;
    auto const place = TRY(place_in_bundle(entry_path));

    auto const type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr)
        return refused(entry_path, "it is a hard link");
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        return refused(entry_path, "it is not a file, a folder or a symbolic link");
    mode_t const mode = archive_entry_perm(entry) & 0777;

    if (place.empty()) {
        // The top folder is the bundle itself, whose mode the installation sets.
        if (type == AE_IFDIR)
            return {};
        return refused(entry_path, "the archive's top entry is not a folder");
    }
    std::span<std::string const> const parents(place.data(), place.size() - 1);
    std::string const& name = place.back();
    if (type == AE_IFLNK)
        TRY_VOID(check_link_target(entry_path, parents.size(), archive_entry_symlink(entry)));

    auto const parent = TRY(open_folder(root_fd, parents, entry_path));
    switch (type) {
    case AE_IFDIR:
        TRY_VOID(make_folder(parent.get(), name));
        folders.push_back({place, std::string(entry_path), mode});
        return {};
    case AE_IFLNK:
        TRY_VOID(remove_earlier_entry(parent.get(), name));
        TRY(check_syscall(::symlinkat(archive_entry_symlink(entry), parent.get(), name.c_str())));
        return {};
    default:
        return write_file(reader, entry, parent.get(), name, mode);
    }
}

// Deepest first, so that a folder which loses its owner's search bit is still walked through on the way
// to the folders below it.
Result<void> apply_folder_modes(int root_fd, std::vector<FolderMode>& folders) {
    std::ranges::stable_sort(folders, std::ranges::greater{},
                             [](auto const& folder) { return folder.place.size(); });
    for (auto const& folder : folders) {
        auto const opened = TRY(open_folder(root_fd, folder.place, folder.entry_path));
        TRY(check_syscall(::fchmod(opened.get(), folder.mode)));
    }
    return {};
}

} // namespace

Result<void> unpack_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& folder) {
    ArchiveReader reader;
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK)
        return archive_error(reader.get());
    // libarchive reads an uncompressed stream through its pass-through filter as well; a release is
    // always compressed, so anything else is not one.
    if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
        return Error{"the update archive is not gzip-compressed"};

    FileDescriptor const root(
        TRY(check_syscall(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))));
    std::vector<FolderMode> folders;
    while (true) {
        archive_entry* entry;
        int const status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return archive_error(reader.get());
        TRY_VOID(unpack_entry(reader.get(), entry, root.get(), folders));
    }
    return apply_folder_modes(root.get(), folders);
}

} // namespace trellis::updater
