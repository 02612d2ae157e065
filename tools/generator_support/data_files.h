#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>

// What the build-time generators share: reading their JSON data files, filling the build's values into
// them, and writing their output so that the build never takes a half-written file for up to date.
namespace generator_support {

// The values the build defines, by name, for "${name}" in the data files.
using Placeholders = std::map<std::string, std::string, std::less<>>;

// The JSON document in the file at `path`.
trellis::Result<nlohmann::json> read_json_file(std::filesystem::path const& path);

// `text` with every "${name}" replaced by its value; an unknown name or a "${" without its "}" is an
// error.
trellis::Result<std::string> fill_placeholders(std::string_view text, Placeholders const& placeholders);

// Writes `content` beside `path` and renames it over `path`, so a failed or interrupted run leaves no
// half-written file.
trellis::Result<void> write_file_replacing(std::filesystem::path const& path, std::string_view content);

} // namespace generator_support
