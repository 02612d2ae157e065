#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/app/path_resolver.h>
#include <framework/core/result.h>

namespace trellis::app::modules {

// Path texts as pages see them: "/"-separated, worked on as text. Only resolve() and
// resolve_directory() look outside their arguments (the working folder, the user's folders); nothing
// touches the file system.

// Drops "." and empty segments and folds ".." into the segment before it (above the root stays at the
// root; a relative path keeps its leading ".."s). A trailing "/" stays. "" becomes ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", normalised; "." when there are none.
std::string join(std::vector<std::string> const& parts);
// From `working_dir`, each part in turn, an absolute part starting afresh: an absolute, normalised path
// without a trailing "/".
std::string resolve(std::vector<std::string> const& parts, std::string_view working_dir);
// The last segment, trailing "/"s ignored; without `suffix` when it ends with it and is longer.
std::string basename(std::string_view path, std::optional<std::string_view> suffix = std::nullopt);
// Everything before the last segment, without trailing "/"s: "/" for a top segment, "." for none.
std::string dirname(std::string_view path);
// The last segment's extension with its dot, from its last "." on: "" when it has none or the only
// "." begins it (".profile").
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

// The user's folders a page may ask for by name: "appData", "download", "home" and "temp".
Result<std::filesystem::path> base_directory(std::string_view name, PathResolver const& paths);
// The folder, with `path` joined to it when given.
Result<std::string> resolve_directory(std::string_view name, std::optional<std::string> const& path,
                                      PathResolver const& paths);

} // namespace trellis::app::modules
