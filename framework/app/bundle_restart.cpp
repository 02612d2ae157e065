#include <cstring>

#include <spawn.h>

#include <framework/app/bundle_info.h>
#include <framework/app/bundle_restart.h>

extern char** environ;

namespace trellis::app {

std::filesystem::path executable_to_restart(std::filesystem::path const& running_executable) {
    auto const macos = running_executable.parent_path();
    auto const contents = macos.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
        if (auto const info = read_bundle_info(contents / "Info.plist"); info && info->executable)
            return macos / *info->executable;
    }
    return running_executable;
}

Result<void> start_from_bundle(std::filesystem::path const& running_executable,
                               std::vector<std::string> const& args_after_first) {
    auto const program = executable_to_restart(running_executable).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto const& argument : args_after_first)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // glibc's posix_spawn reports a failed exec (a missing program, one without the execute bit, one the
    // kernel cannot run) as its result, so a program that did not start is known here.
    if (int const code = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        code != 0)
        return Error{"cannot start " + program + ": " + std::strerror(code)};
    return {};
}

} // namespace trellis::app
