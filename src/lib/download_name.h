#pragma once

#include <filesystem>
#include <optional>
#include <set>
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

// The destinations of the downloads still in progress. The web view creates its files some time after
// the destination is chosen, so a name stays taken through this set until its download has ended.
using ReservedDownloads = std::set<std::filesystem::path>;

// The first of `name`, "stem (1)ext", "stem (2)ext", ... that is neither in `reserved` nor an entry of
// `downloads` (any entry: a symbolic link is taken whether or not its target exists, so the user's links
// are never replaced). The extension is `name` from its last dot on ("archive.tar.gz" numbers as
// "archive.tar (1).gz", "notes." as "notes (1)."); a name whose only dot leads it has none (".env (1)").
// Each candidate is shortened to fit the folder's name limit less longest_download_work_suffix: the
// stem loses bytes from its end, never inside a UTF-8 sequence, while the counter and the extension
// stay. Nothing when every counter a 32-bit signed integer can hold is taken.
std::optional<std::filesystem::path> free_download_path(std::filesystem::path const& downloads,
                                                        std::string_view name,
                                                        ReservedDownloads const& reserved = {});

// Where a requested download is saved: a free path in the Downloads folder for the chosen name, or the
// web view's proposal when the Downloads folder is unknown or has no free name left.
std::filesystem::path download_destination(std::optional<std::filesystem::path> const& downloads,
                                           std::filesystem::path const& proposed,
                                           trellis::url::Url const& address,
                                           ReservedDownloads const& reserved = {});

// Makes `folder` and its missing parents, each with mode 0755 (less the umask), as the XDG user-dirs
// tool makes the user's folders. A failure is left to show when the download cannot be saved there.
void make_download_folder(std::filesystem::path const& folder);

} // namespace jyv
