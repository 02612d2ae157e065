#include <cstdint>
#include <limits>
#include <string>

#include <sys/stat.h>

#include <src/lib/download_name.h>

namespace jyv {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by one U+FFFD (the practice
// Unicode recommends, which other lossy decoders follow too).
std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    std::size_t index = 0;
    while (index < bytes.size()) {
        auto const lead = static_cast<unsigned char>(bytes[index]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++index;
            continue;
        }
        // How many continuation bytes the lead byte announces, and the range its first one must lie
        // in (narrower after E0, ED, F0 and F4, which would otherwise encode overlong forms,
        // surrogates or code points past U+10FFFF).
        std::size_t continuations = 0;
        unsigned char first_low = 0x80;
        unsigned char first_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            first_low = lead == 0xE0 ? 0xA0 : 0x80;
            first_high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            first_low = lead == 0xF0 ? 0x90 : 0x80;
            first_high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t end = index + 1;
        for (std::size_t taken = 0; taken < continuations && end < bytes.size(); ++taken, ++end) {
            auto const byte = static_cast<unsigned char>(bytes[end]);
            if (byte < (taken == 0 ? first_low : 0x80) || byte > (taken == 0 ? first_high : 0xBF))
                break;
        }
        if (continuations > 0 && end - index == continuations + 1)
            text += bytes.substr(index, end - index);
        else
            text += replacement_character;
        index = end;
    }
    return text;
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
    if (auto const first = downloads / name; !something_exists_at(first))
        return first;
    auto const parts = split_name(name);
    for (std::int32_t counter = 1;; ++counter) {
        auto candidate = downloads / (parts.stem + " (" + std::to_string(counter) + ")" + parts.extension);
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
