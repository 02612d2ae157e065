#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include <framework/updater/bundle_swap.h>
#include <framework/updater/install_syscalls.h>

namespace trellis::updater {

int SwapSteps::exchange(std::filesystem::path const& first, std::filesystem::path const& second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}

int SwapSteps::move(std::filesystem::path const& from, std::filesystem::path const& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    return errno;
}

bool SwapSteps::run_as_administrator(std::vector<std::string> const& command) {
    std::vector<std::string> arguments{"/usr/bin/pkexec"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    // pkexec answers 126 when the prompt was cancelled or authorisation refused, 127 when it failed.
    auto const status = run_and_wait(arguments);
    return status.has_value() && status.value() == 0;
}

SwapSteps& system_swap_steps() {
    static SwapSteps steps;
    return steps;
}

namespace {

bool is_permission_denied(int code) {
    return code == EACCES || code == EPERM;
}

// The administrator's replacement, run by /bin/sh with the bundle, the new bundle and the folder to make
// as its arguments $1, $2 and $3: the paths never become part of the script's text. No swap is at hand
// in the shell, so the old bundle is moved aside and the new one in, as the user's own fall-back does.
// The copy brings the new bundle onto the bundle's device whatever device it was unpacked on, and its
// owner becomes the old bundle's, not the user's who unpacked it. "-T" keeps mv from moving a folder
// into one that is in the way. The folder is removed on every way out but one: when the old bundle
// could not be put back, it stays there at current_app, where the user can see it (mode 755).
constexpr char const* administrator_script = R"(set -u
bundle=$1 new_bundle=$2 work=$3
owner=$(stat -c %u:%g -- "$bundle") || exit 1
mkdir -m 755 -- "$work" || exit 1
if ! cp -a -- "$new_bundle" "$work/new_app" || ! chown -R -h -- "$owner" "$work/new_app" ||
    ! mv -f -T -- "$bundle" "$work/current_app"; then
    rm -rf -- "$work"
    exit 1
fi
if ! mv -f -T -- "$work/new_app" "$bundle"; then
    mv -f -T -- "$work/current_app" "$bundle" && rm -rf -- "$work"
    exit 1
fi
rm -rf -- "$work"
)";

// Moves the old bundle aside and the new one in. A failed move-in is reported, not the restore after it,
// whose own failure the caller finds by the backup still lying where it was.
int move_through_backup(SwapPaths const& paths, SwapSteps& steps) {
    if (int const code = steps.move(paths.bundle, paths.backup); code != 0)
        return code;
    if (int const code = steps.move(paths.new_bundle, paths.bundle); code != 0) {
        steps.move(paths.backup, paths.bundle);
        return code;
    }
    return 0;
}

// The user's own replacement: 0 when done, otherwise the error number of the step that failed.
int replace_as_user(SwapPaths const& paths, SwapSteps& steps) {
    int const code = steps.exchange(paths.new_bundle, paths.bundle);
    if (code == 0 || is_permission_denied(code))
        return code;
    return move_through_backup(paths, steps);
}

} // namespace

Result<void> replace_bundle(SwapPaths const& paths, NewBundlePlace place, SwapSteps& steps) {
    if (place == NewBundlePlace::BundleDevice) {
        int const code = replace_as_user(paths, steps);
        if (code == 0)
            return {};
        if (!is_permission_denied(code))
            return os_error(code);
    }
    if (steps.run_as_administrator({"/bin/sh", "-c", administrator_script, "sh", paths.bundle.native(),
                                    paths.new_bundle.native(), paths.administrator_folder.native()}))
        return {};
    return Error{failed_to_move_message};
}

} // namespace trellis::updater
