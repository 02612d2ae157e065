#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <framework/app/app_handle.h>

// The resume file: the address that restart_to_update saves for the start after the update.
namespace jyv {

// The most a resume file may hold: far more than any address the window shows, and an amount every
// start can read. A larger file counts as unreadable.
inline constexpr std::size_t resume_file_limit = 64 * 1024;

// resume-url.txt in the application data folder, or nothing when that folder cannot be determined.
// Nothing is tested or created on disk.
std::optional<std::filesystem::path> resume_file(trellis::app::AppHandle const& app);

// The whole content of the regular file at `path`, or nothing when it cannot be read: no such file,
// something else in its place (a folder, a FIFO that would block the start, a device), or more than
// resume_file_limit bytes.
std::optional<std::string> read_resume_file(std::filesystem::path const& path);

// Writes `address` into the file at `path`, creating or truncating it. Its folder is created when it is
// missing, with mode 0700 as are the folders above it that are missing too: nothing else makes the
// application data folder. A failure is dropped: the next start then opens the default address.
void write_resume_file(std::filesystem::path const& path, std::string_view address);

} // namespace jyv
