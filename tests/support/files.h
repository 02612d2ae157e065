#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace jyv::test {

std::string read_file(std::filesystem::path const& path);
void write_file(std::filesystem::path const& path, std::string_view content);

// Standard base64 with padding, as the configuration and the manifest carry minisign files.
std::string base64_encode(std::string_view bytes);

} // namespace jyv::test
