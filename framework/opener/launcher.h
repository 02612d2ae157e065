#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <framework/core/result.h>

// The opener's work with the launcher program as a parameter, so that tests run a recorder in its
// place. The public functions pass the desktop's own launcher.
namespace trellis::opener::detail {

inline constexpr char const* default_launcher = "/usr/bin/xdg-open";

// How work that goes on after the call has returned ended: success, or what went wrong. Called on the
// thread that runs the default main context.
using Ended = std::function<void(Result<void>)>;

// Starts `launcher` with `address` as its one argument, without a shell and with the standard streams
// on /dev/null (standard output carries the shell's own lines), and comes back at once: outside a full
// desktop session the launcher lasts as long as the browser it starts. The default main context reaps
// it when it ends and then calls `ended`: success for exit status 0. An error when it cannot start.
Result<void> start_opener(std::filesystem::path const& launcher, std::string_view address, Ended ended = {});

// reveal_item_in_dir, opening the folder with `launcher` when no file manager answers; `ended` is called
// once the file manager has shown the file or the folder's launcher has ended.
Result<void> reveal_item_in_dir(std::filesystem::path const& item, std::filesystem::path const& launcher,
                                Ended ended = {});

} // namespace trellis::opener::detail
