#pragma once

#include <filesystem>
#include <string_view>

#include <framework/core/result.h>

// The opener's work with the launcher program as a parameter, so that tests run a recorder in its
// place. The public functions pass the desktop's own launcher.
namespace trellis::opener::detail {

inline constexpr char const* default_launcher = "/usr/bin/xdg-open";

// Runs `launcher` with `address` as its one argument, without a shell and with the standard
// streams on /dev/null (standard output carries the shell's own lines), and waits for it.
Result<void> run_opener(std::filesystem::path const& launcher, std::string_view address);

// reveal_item_in_dir, opening the folder with `launcher` when no file manager answers.
Result<void> reveal_item_in_dir(std::filesystem::path const& item, std::filesystem::path const& launcher);

} // namespace trellis::opener::detail
