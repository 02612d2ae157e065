#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/updater/install.h>
#include <framework/updater/install_syscalls.h>
#include <framework/updater/signature.h>
#include <framework/updater/unpack.h>

namespace trellis::updater {

namespace {

// Hidden names, so that a folder left behind beside the bundle does not show up in a file manager.
constexpr char const* backup_folder_prefix = ".trellis-backup-";
constexpr char const* new_bundle_folder_prefix = ".trellis-update-";

Result<std::filesystem::path> absolute_bundle_path(std::filesystem::path const& bundle) {
    std::error_code error;
    auto path = std::filesystem::absolute(bundle, error).lexically_normal();
    if (error)
        return os_error(error.value());
    // "JYV.app/" names the bundle as well; its file name is needed for the backup's name.
    if (!path.has_filename())
        path = path.parent_path();
    return path;
}

// A swap or a move only works within one file system, so the work folders must lie on the bundle's.
Result<std::filesystem::path> choose_work_folder(std::filesystem::path const& bundle, dev_t bundle_device) {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    if (auto temporary = std::filesystem::temp_directory_path(error); !error)
        candidates.push_back(std::move(temporary));
    candidates.push_back(bundle.parent_path());
    for (auto const& candidate : candidates) {
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && info.st_dev == bundle_device)
            return candidate;
    }
    return Error{"temp directory is not on the same mount point as the app"};
}

Result<std::filesystem::path> make_work_folder(std::filesystem::path const& parent,
                                               std::string const& prefix) {
    std::string path = (parent / (prefix + "XXXXXX")).native();
    if (::mkdtemp(path.data()) == nullptr)
        return os_error(errno);
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> home_folder() {
    if (char const* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_dir;
    return std::nullopt;
}

// "JYV.app" becomes "JYV (previous version).app", "JYV" becomes "JYV (previous version)".
std::string previous_version_name(std::filesystem::path const& bundle) {
    return bundle.stem().native() + " (previous version)" + bundle.extension().native();
}

Error left_at(std::filesystem::path const& backup) {
    return Error{"failed to install the update and to restore the previous app, which was left at " +
                 backup.string()};
}

// After a failed replacement: when the old bundle is no longer in place but its backup is, the backup is
// moved where the user can find it, beside the bundle or in the home folder, and if neither is free it
// stays in its work folder.
Error keep_previous_app(std::filesystem::path const& bundle, std::filesystem::path const& backup,
                        std::filesystem::path const& new_bundle, Error failure, SwapSteps& steps) {
    auto const backup_folder = backup.parent_path();
    remove_tree(new_bundle);
    if (something_exists_at(bundle) || !something_exists_at(backup)) {
        remove_tree(backup_folder);
        return failure;
    }
    std::vector<std::filesystem::path> folders{bundle.parent_path()};
    if (auto home = home_folder())
        folders.push_back(std::move(*home));
    for (auto const& folder : folders) {
        auto const kept = folder / previous_version_name(bundle);
        if (!something_exists_at(kept) && steps.move(backup, kept) == 0) {
            remove_tree(backup_folder);
            return left_at(kept);
        }
    }
    return left_at(backup);
}

} // namespace

Result<void> install(std::span<std::uint8_t const> archive, Release const& release) {
    TRY_VOID(verify_signature(archive, release));
    return install_bundle(archive, release.bundle_path);
}

Result<void> install_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& bundle_path,
                            SwapSteps& steps) {
    auto const bundle = TRY(absolute_bundle_path(bundle_path));
    struct stat info;
    TRY(check_syscall(::stat(bundle.c_str(), &info)));
    auto const work_folder = TRY(choose_work_folder(bundle, info.st_dev));

    auto const backup_folder = TRY(make_work_folder(work_folder, backup_folder_prefix));
    auto made = make_work_folder(work_folder, new_bundle_folder_prefix);
    if (!made) {
        remove_tree(backup_folder);
        return made.release_error();
    }
    auto const new_bundle = made.release_value();
    auto const remove_work_folders = [&] {
        remove_tree(new_bundle);
        remove_tree(backup_folder);
    };
    auto const fail = [&](Error error) {
        remove_work_folders();
        return error;
    };

    if (auto unpacked = unpack_bundle(archive, new_bundle); !unpacked)
        return fail(unpacked.release_error());
    if (::chmod(new_bundle.c_str(), 0755) != 0)
        return fail(os_error(errno));

    auto const backup = backup_folder / "current_app";
    if (auto replaced = replace_bundle(bundle, new_bundle, backup, steps); !replaced)
        return keep_previous_app(bundle, backup, new_bundle, replaced.release_error(), steps);

    // Only the modification time changes, which file managers watch for; whether it works changes nothing.
    (void)run_and_wait({"/usr/bin/touch", bundle.native()});
    remove_work_folders();
    return {};
}

} // namespace trellis::updater
