#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <plist/plist.h>
#include <spawn.h>

#include <framework/app/bundle_restart.h>

extern char** environ;

namespace trellis::app {

namespace {

std::optional<std::string> bundle_executable_name(std::filesystem::path const& info_plist) {
    std::ifstream file(info_plist, std::ios::binary);
    std::string const data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    std::optional<std::string> name;
    plist_t const item =
        plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "CFBundleExecutable") : nullptr;
    if (item != nullptr && plist_get_node_type(item) == PLIST_STRING) {
        char* value = nullptr;
        plist_get_string_val(item, &value);
        if (value != nullptr && *value != '\0')
            name = value;
        std::free(value);
    }
    plist_free(root);
    return name;
}

} // namespace

std::filesystem::path executable_to_restart(std::filesystem::path const& running_executable) {
    auto const macos = running_executable.parent_path();
    auto const contents = macos.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
        if (auto const name = bundle_executable_name(contents / "Info.plist"))
            return macos / *name;
    }
    return running_executable;
}

void restart_from_bundle(std::filesystem::path const& running_executable,
                         std::vector<std::string> const& args_after_first) {
    auto const program = executable_to_restart(running_executable).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto const& argument : args_after_first)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // The new instance is on its own from here; this one ends either way, as a restart was asked for.
    ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    std::exit(0);
}

} // namespace trellis::app
