#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <framework/url/url.h>

namespace jyv {

// The name of a download when neither the web view's proposal nor the address gives one.
inline constexpr std::string_view fallback_download_name = "jyv-download";

// The first usable name of: the last component of the web view's proposed destination (invalid UTF-8
// replaced by U+FFFD); the last segment of the address's path as the address writes it (still
// percent-encoded); fallback_download_name. Empty, "." and ".." are not usable: they would name the
// Downloads folder or leave it, so an address ending in "/" falls back too.
std::string choose_download_name(std::filesystem::path const& proposed, trellis::url::Url const& address);

// The first of `name`, "stem (1)ext", "stem (2)ext", ... at which nothing exists in `downloads` (a
// symbolic link counts by what it points to, so a dangling one is free). The extension is `name` from
// its last dot on ("archive.tar.gz" numbers as "archive.tar (1).gz", "notes." as "notes (1)."); a name
// whose only dot leads it has none (".env (1)"). Nothing when every counter a 32-bit signed integer can
// hold is taken.
std::optional<std::filesystem::path> free_download_path(std::filesystem::path const& downloads,
                                                        std::string_view name);

// Where a requested download is saved: a free path in the Downloads folder for the chosen name, or the
// web view's proposal when the Downloads folder is unknown or has no free name left.
std::filesystem::path download_destination(std::optional<std::filesystem::path> const& downloads,
                                           std::filesystem::path const& proposed,
                                           trellis::url::Url const& address);

} // namespace jyv
