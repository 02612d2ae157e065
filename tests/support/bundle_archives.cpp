#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tests/support/bundle_archives.h>
#include <tests/support/files.h>
#include <tests/support/process.h>

namespace trellis::updater::testing {

namespace {

void require(bool condition, std::string const& what) {
    if (!condition)
        throw std::runtime_error(what);
}

la_ssize_t append_to_vector(archive*, void* data, void const* buffer, std::size_t length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(data);
    auto const* begin = static_cast<std::uint8_t const*>(buffer);
    bytes->insert(bytes->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

void add_to_snapshot(std::filesystem::path const& path, std::string const& name,
                     std::map<std::string, std::string>& entries) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode)) {
        entries[name] = "link -> " + std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
        entries[name] = "folder " + mode_text(info.st_mode);
        for (auto const& entry : std::filesystem::directory_iterator(path)) {
            auto const child = entry.path().filename().string();
            add_to_snapshot(entry.path(), name == "." ? child : name + "/" + child, entries);
        }
    } else if (S_ISREG(info.st_mode)) {
        entries[name] = "file " + mode_text(info.st_mode) + " " + jyv::test::read_file(path);
    } else {
        entries[name] = "other " + mode_text(info.st_mode);
    }
}

std::string info_plist_of_version(std::string const& version) {
    return info_plist({{"CFBundleExecutable", "jyv-desktop"},
                       {"CFBundleIdentifier", bundle_identifier},
                       {"CFBundleShortVersionString", version}});
}

} // namespace

std::string info_plist(std::vector<std::pair<std::string, std::string>> const& keys) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (auto const& [key, value] : keys)
        text += "<key>" + key + "</key><string>" + value + "</string>";
    return text + "</dict></plist>\n";
}

NewBundleRules new_bundle_rules() {
    return {bundle_identifier, semver::Version{0, 2, 0, {}, {}}};
}

std::vector<std::uint8_t> make_archive(std::vector<TestEntry> const& entries, Compression compression) {
    std::vector<std::uint8_t> bytes;
    archive* writer = archive_write_new();
    if (compression == Compression::Gzip)
        archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // Unpadded, so that cutting the archive short cuts into the compressed data.
    archive_write_set_bytes_in_last_block(writer, 1);
    require(archive_write_open(writer, &bytes, nullptr, append_to_vector, nullptr) == ARCHIVE_OK,
            "cannot open the archive writer");
    for (auto const& test_entry : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, test_entry.path.c_str());
        archive_entry_set_perm(entry, test_entry.mode);
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (test_entry.kind) {
        case EntryKind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(test_entry.data.size()));
            break;
        case EntryKind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case EntryKind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, test_entry.data.c_str());
            break;
        case EntryKind::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, test_entry.data.c_str());
            break;
        case EntryKind::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case EntryKind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        require(archive_write_header(writer, entry) == ARCHIVE_OK,
                "cannot write the header of " + test_entry.path);
        if (test_entry.kind == EntryKind::File && !test_entry.data.empty()) {
            require(archive_write_data(writer, test_entry.data.data(), test_entry.data.size()) ==
                        static_cast<la_ssize_t>(test_entry.data.size()),
                    "cannot write the data of " + test_entry.path);
        }
        archive_entry_free(entry);
    }
    require(archive_write_close(writer) == ARCHIVE_OK, "cannot finish the archive");
    archive_write_free(writer);
    return bytes;
}

void make_tree(std::filesystem::path const& root, std::vector<TestEntry> const& entries) {
    std::filesystem::create_directories(root);
    std::vector<std::pair<std::filesystem::path, mode_t>> folder_modes;
    for (auto const& entry : entries) {
        auto const path = root / entry.path;
        std::filesystem::create_directories(path.parent_path());
        switch (entry.kind) {
        case EntryKind::File:
            jyv::test::write_file(path, entry.data);
            std::filesystem::permissions(path, std::filesystem::perms(entry.mode));
            break;
        case EntryKind::Folder:
            std::filesystem::create_directories(path);
            folder_modes.emplace_back(path, entry.mode);
            break;
        case EntryKind::Symlink:
            std::filesystem::create_symlink(entry.data, path);
            break;
        default:
            throw std::runtime_error("make_tree makes files, folders and links only");
        }
    }
    // Last and deepest first, so that a folder without write permission is filled before it gets its mode.
    std::reverse(folder_modes.begin(), folder_modes.end());
    for (auto const& [path, mode] : folder_modes)
        std::filesystem::permissions(path, std::filesystem::perms(mode));
}

std::map<std::string, std::string> snapshot(std::filesystem::path const& root) {
    std::map<std::string, std::string> entries;
    add_to_snapshot(root, ".", entries);
    return entries;
}

std::vector<std::string> names_in(std::filesystem::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::vector<TestEntry> old_bundle() {
    return {
        {"Contents", EntryKind::Folder, 0755, ""},
        {"Contents/Info.plist", EntryKind::File, 0644, info_plist_of_version("0.1.3")},
        {"Contents/MacOS", EntryKind::Folder, 0755, ""},
        {"Contents/MacOS/jyv-desktop", EntryKind::File, 0755, "old executable"},
        {"Contents/Resources", EntryKind::Folder, 0755, ""},
        {"Contents/Resources/old-only.txt", EntryKind::File, 0644, "only in the old version"},
    };
}

std::vector<TestEntry> new_bundle_archive_entries(std::string const& top) {
    return {
        {top, EntryKind::Folder, 0700, ""},
        {top + "/Contents", EntryKind::Folder, 0755, ""},
        {top + "/Contents/Info.plist", EntryKind::File, 0644, info_plist_of_version("0.2.0")},
        {top + "/Contents/MacOS", EntryKind::Folder, 0755, ""},
        {top + "/Contents/MacOS/jyv-desktop", EntryKind::File, 0755, "new executable"},
        {top + "/Contents/Resources", EntryKind::Folder, 0755, ""},
        {top + "/Contents/Resources/new-only.txt", EntryKind::File, 0600, "only in the new version"},
        {top + "/Contents/Resources/current.txt", EntryKind::Symlink, 0777, "new-only.txt"},
    };
}

std::map<std::string, std::string> new_bundle_snapshot() {
    return {
        {".", "folder 755"},
        {"Contents", "folder 755"},
        {"Contents/Info.plist", "file 644 " + info_plist_of_version("0.2.0")},
        {"Contents/MacOS", "folder 755"},
        {"Contents/MacOS/jyv-desktop", "file 755 new executable"},
        {"Contents/Resources", "folder 755"},
        {"Contents/Resources/new-only.txt", "file 600 only in the new version"},
        {"Contents/Resources/current.txt", "link -> new-only.txt"},
    };
}

int ScriptedSteps::exchange(std::filesystem::path const& first, std::filesystem::path const& second) {
    calls.push_back("exchange " + first.string() + " " + second.string());
    if (exchange_error)
        return *exchange_error;
    return SwapSteps::exchange(first, second);
}

int ScriptedSteps::move(std::filesystem::path const& from, std::filesystem::path const& to) {
    calls.push_back("move " + from.string() + " " + to.string());
    if (auto const failure = move_errors.find(++m_moves); failure != move_errors.end())
        return failure->second;
    return SwapSteps::move(from, to);
}

bool ScriptedSteps::run_as_administrator(std::vector<std::string> const& command) {
    calls.push_back("administrator");
    administrator_command = command;
    if (administrator_result)
        return *administrator_result;
    return jyv::test::run_program(command) == 0;
}

} // namespace trellis::updater::testing
