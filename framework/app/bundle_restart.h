#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <framework/core/result.h>

namespace trellis::app {

// The program a restart starts: when the running executable lies in "Contents/MacOS" of a bundle, the
// one that the bundle's "Contents/Info.plist" (XML or binary) names under CFBundleExecutable, which an
// update may have changed; otherwise, or when the bundle names none, the running executable.
std::filesystem::path executable_to_restart(std::filesystem::path const& running_executable);

// Starts executable_to_restart() with `args_after_first` as its arguments and this process's environment,
// without waiting for it. Fails, saying which program and why, when it cannot be started: then nothing
// was started and this process may go on.
Result<void> start_from_bundle(std::filesystem::path const& running_executable,
                               std::vector<std::string> const& args_after_first);

} // namespace trellis::app
