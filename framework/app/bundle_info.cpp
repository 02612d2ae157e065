#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/app/bundle_info.h>

namespace trellis::app {

namespace {

using PlistNode = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

std::optional<std::string> text_of(plist_t dictionary, char const* key) {
    plist_t const item = plist_dict_get_item(dictionary, key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(item, &value);
    std::optional<std::string> text;
    if (value != nullptr && *value != '\0')
        text = value;
    std::free(value);
    return text;
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

Result<std::string> read_whole_file(std::filesystem::path const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{std::strerror(errno)};
    ClosedAtEnd const closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Error{std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return Error{"not a regular file"};
    if (static_cast<std::uint64_t>(info.st_size) > std::numeric_limits<std::uint32_t>::max())
        return Error{"too large for a property list"};
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < data.size()) {
        auto const got = ::read(fd, data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error{std::strerror(errno)};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    return data;
}

} // namespace

Result<BundleInfo> read_bundle_info(std::filesystem::path const& info_plist) {
    auto const data = TRY(read_whole_file(info_plist));
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    PlistNode const owned(root, plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT)
        return Error{"not a property list with a dictionary at its top"};
    return BundleInfo{
        .executable = text_of(root, "CFBundleExecutable"),
        .identifier = text_of(root, "CFBundleIdentifier"),
        .short_version = text_of(root, "CFBundleShortVersionString"),
        .version = text_of(root, "CFBundleVersion"),
    };
}

} // namespace trellis::app
