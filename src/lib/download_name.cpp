#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include <sys/stat.h>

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

// Something exists where the file system gives information for the path, following links.
bool something_exists_at(std::filesystem::path const& path) {
    struct stat information {};
    return ::stat(path.c_str(), &information) == 0;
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

// The longest file name the file system takes; a longer one could never be saved.
constexpr std::size_t longest_name = NAME_MAX;

// `parts.stem`, then `counter_part`, then the extension, shortened to a name the file system can save:
// the stem loses bytes from its end (never inside a UTF-8 sequence). An extension that leaves no room for
// the stem counts as part of it, so the counter always survives and every candidate stays distinct.
std::string fitted_name(NameParts const& parts, std::string_view counter_part) {
    std::string stem = parts.stem;
    std::string_view extension = parts.extension;
    if (counter_part.size() + extension.size() >= longest_name) {
        stem.append(extension);
        extension = {};
    }
    if (auto const room = longest_name - counter_part.size() - extension.size(); stem.size() > room) {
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
                                                        std::string_view name) {
    auto const parts = split_name(name);
    if (auto const first = downloads / fitted_name(parts, {}); !something_exists_at(first))
        return first;
    for (std::int32_t counter = 1;; ++counter) {
        auto candidate = downloads / fitted_name(parts, " (" + std::to_string(counter) + ")");
        if (!something_exists_at(candidate))
            return candidate;
        if (counter == std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
}

std::filesystem::path download_destination(std::optional<std::filesystem::path> const& downloads,
                                           std::filesystem::path const& proposed,
                                           trellis::url::Url const& address) {
    if (!downloads)
        return proposed;
    return free_download_path(*downloads, choose_download_name(proposed, address)).value_or(proposed);
}

} // namespace jyv
