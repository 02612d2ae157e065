#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <framework/app/download_destination.h>
#include <framework/url/code_points.h>
#include <src/lib/download_name.h>

namespace jyv {

namespace {

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by one U+FFFD (the practice
// Unicode recommends, which other lossy decoders follow too).
std::string to_utf8_lossy(std::string_view bytes) {
    return trellis::url::utf8_encode(trellis::url::utf8_decode_without_bom(bytes));
}

bool is_usable_name(std::string_view name) {
    return !name.empty() && name != "." && name != "..";
}

// Any entry of the folder makes a name taken, a symbolic link by itself: the web view would replace a
// dangling link, or fail on it.
bool entry_exists_at(std::filesystem::path const& path) {
    struct stat information {};
    return ::lstat(path.c_str(), &information) == 0;
}

// A file name split for numbering: "archive.tar.gz" is "archive.tar" and ".gz". The extension starts
// at the last dot and keeps it; a name whose only dot leads it (".env") has none, and "notes." has ".".
struct NameParts {
    std::string stem;
    std::string extension;
};

NameParts split_name(std::string_view name) {
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

// The longest name the web view can save in `folder`: the folder's file system limit less what the web
// view appends for its own files there. A folder whose limit cannot be asked has the usual one.
std::size_t longest_saved_name(std::filesystem::path const& folder) {
    auto const limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    auto const name_max = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
    auto const suffix = trellis::app::longest_download_work_suffix.size();
    return name_max > suffix ? name_max - suffix : 0;
}

// `parts.stem`, then `counter_part`, then the extension, shortened to at most `longest` bytes: the stem
// loses bytes from its end (never inside a UTF-8 sequence). An extension that leaves no room for the stem
// counts as part of it, so the counter always survives and every candidate stays distinct.
std::string fitted_name(NameParts const& parts, std::string_view counter_part, std::size_t longest) {
    std::string stem = parts.stem;
    std::string_view extension = parts.extension;
    if (counter_part.size() + extension.size() >= longest) {
        stem.append(extension);
        extension = {};
    }
    auto const kept = counter_part.size() + extension.size();
    if (auto const room = longest > kept ? longest - kept : 0; stem.size() > room) {
        auto cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem.append(counter_part).append(extension);
}

} // namespace

std::string choose_download_name(std::filesystem::path const& proposed, trellis::url::Url const& address) {
    if (auto name = to_utf8_lossy(proposed.filename().native()); is_usable_name(name))
        return name;
    auto const& record = address.record();
    if (!record.has_opaque_path() && !record.path_segments.empty() &&
        is_usable_name(record.path_segments.back()))
        return record.path_segments.back();
    return std::string(fallback_download_name);
}

std::optional<std::filesystem::path> free_download_path(std::filesystem::path const& downloads,
                                                        std::string_view name,
                                                        ReservedDownloads const& reserved) {
    auto const parts = split_name(name);
    auto const longest = longest_saved_name(downloads);
    auto const is_free = [&reserved](std::filesystem::path const& candidate) {
        return !reserved.contains(candidate) && !entry_exists_at(candidate);
    };
    if (auto const first = downloads / fitted_name(parts, {}, longest); is_free(first))
        return first;
    for (std::int32_t counter = 1;; ++counter) {
        auto candidate = downloads / fitted_name(parts, " (" + std::to_string(counter) + ")", longest);
        if (is_free(candidate))
            return candidate;
        if (counter == std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
}

std::filesystem::path download_destination(std::optional<std::filesystem::path> const& downloads,
                                           std::filesystem::path const& proposed,
                                           trellis::url::Url const& address,
                                           ReservedDownloads const& reserved) {
    if (!downloads)
        return proposed;
    return free_download_path(*downloads, choose_download_name(proposed, address), reserved)
        .value_or(proposed);
}

void make_download_folder(std::filesystem::path const& folder) {
    std::filesystem::path made;
    for (auto const& part : folder) {
        made /= part;
        ::mkdir(made.c_str(), 0755); // an existing part answers EEXIST and stays as it is
    }
}

} // namespace jyv
