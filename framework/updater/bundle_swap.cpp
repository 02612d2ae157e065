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

bool SwapSteps::run_as_administrator(std::string const& command) {
    // pkexec answers 126 when the prompt was cancelled or authorisation refused, 127 when it failed.
    auto const status = run_and_wait({"/usr/bin/pkexec", "/bin/sh", "-c", command});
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

// Single quotes keep every character as it is, except a single quote, which closes the quoted text,
// is written escaped and opens a new one.
std::string quoted_for_shell(std::filesystem::path const& path) {
    std::string quoted = "'";
    for (char const c : path.native()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The administrator's form of the moves below; no swap is at hand in the shell. "-T" keeps mv from moving
// a folder into one that is in the way, and a failed first move ends the command before the new bundle
// could be moved into the old one.
std::string administrator_command(std::filesystem::path const& bundle,
                                  std::filesystem::path const& new_bundle,
                                  std::filesystem::path const& backup) {
    auto const b = quoted_for_shell(bundle);
    auto const n = quoted_for_shell(new_bundle);
    auto const k = quoted_for_shell(backup);
    return "mv -f -T -- " + b + " " + k + " || exit 1; " + "mv -f -T -- " + n + " " + b +
           " || { mv -f -T -- " + k + " " + b + "; exit 1; }; " + "rm -rf -- " + k;
}

// Moves the old bundle aside and the new one in. A failed move-in is reported, not the restore after it,
// whose own failure the caller finds by the backup still lying where it was.
int move_through_backup(std::filesystem::path const& bundle, std::filesystem::path const& new_bundle,
                        std::filesystem::path const& backup, SwapSteps& steps) {
    if (int const code = steps.move(bundle, backup); code != 0)
        return code;
    if (int const code = steps.move(new_bundle, bundle); code != 0) {
        steps.move(backup, bundle);
        return code;
    }
    return 0;
}

} // namespace

Result<void> replace_bundle(std::filesystem::path const& bundle, std::filesystem::path const& new_bundle,
                            std::filesystem::path const& backup, SwapSteps& steps) {
    int code = steps.exchange(new_bundle, bundle);
    if (code == 0)
        return {};
    if (!is_permission_denied(code)) {
        code = move_through_backup(bundle, new_bundle, backup, steps);
        if (code == 0)
            return {};
    }
    if (!is_permission_denied(code))
        return os_error(code);
    if (steps.run_as_administrator(administrator_command(bundle, new_bundle, backup)))
        return {};
    return Error{failed_to_move_message};
}

} // namespace trellis::updater
