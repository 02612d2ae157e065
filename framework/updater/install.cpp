#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/updater/bundle_checks.h>
#include <framework/updater/install.h>
#include <framework/updater/install_syscalls.h>
#include <framework/updater/signature.h>
#include <framework/updater/unpack.h>

namespace trellis::updater {

namespace {

// Hidden names, so that a folder left behind beside the bundle does not show up in a file manager.
constexpr char const* backup_folder_prefix = ".trellis-backup-";
constexpr char const* new_bundle_folder_prefix = ".trellis-update-";

Result<std::filesystem::path> absolute_path(std::filesystem::path const& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return os_error(error.value());
    // "JYV.app/" names the bundle as well; its file name is needed for the backup's name.
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    return absolute;
}

bool is_on_device(std::filesystem::path const& path, dev_t device) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == device;
}

Result<std::filesystem::path> make_work_folder(std::filesystem::path const& parent,
                                               std::string const& prefix) {
    std::string path = (parent / (prefix + "XXXXXX")).native();
    if (::mkdtemp(path.data()) == nullptr)
        return os_error(errno);
    return std::filesystem::path(path);
}

// Six random characters from the set mkdtemp uses, for a folder that the administrator step makes.
std::string random_suffix() {
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += letters[pick(device)];
    return suffix;
}

// The two work folders of an installation, the backup's and the new bundle's, and where the new bundle
// lies relative to the bundle.
struct WorkFolders {
    std::filesystem::path backup_folder;
    std::filesystem::path new_bundle;
    NewBundlePlace place;
};

Result<WorkFolders> make_work_folders_in(std::filesystem::path const& parent, NewBundlePlace place) {
    auto backup_folder = TRY(make_work_folder(parent, backup_folder_prefix));
    auto new_bundle = make_work_folder(parent, new_bundle_folder_prefix);
    if (!new_bundle) {
        remove_tree(backup_folder);
        return new_bundle.release_error();
    }
    return WorkFolders{std::move(backup_folder), new_bundle.release_value(), place};
}

// A rename only works within one file system, so the work folders lie on the bundle's when the user may
// make them there: in the temporary folder, else beside the bundle. When the user may not write beside
// the bundle (a system-wide installation), only the administrator can put the new bundle in place, and
// that step copies it over from wherever it was unpacked: the temporary folder on its own device.
Result<WorkFolders> make_work_folders(std::filesystem::path const& bundle, dev_t bundle_device) {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (!error)
        temporary = TRY(absolute_path(temporary));
    if (!error && is_on_device(temporary, bundle_device))
        return make_work_folders_in(temporary, NewBundlePlace::BundleDevice);
    auto const parent = bundle.parent_path();
    if (!is_on_device(parent, bundle_device))
        return Error{"temp directory is not on the same mount point as the app"};
    if (!error && ::access(parent.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM))
        return make_work_folders_in(temporary, NewBundlePlace::OtherDevice);
    return make_work_folders_in(parent, NewBundlePlace::BundleDevice);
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

// Where the old bundle waits after a failed replacement that did not put it back: the user's backup or
// the administrator's folder.
std::optional<std::filesystem::path> waiting_old_bundle(SwapPaths const& paths) {
    for (auto const& backup : {paths.backup, paths.administrator_backup()}) {
        if (something_exists_at(backup))
            return backup;
    }
    return std::nullopt;
}

// After a failed replacement: when the old bundle is no longer in place but waits, it is moved where the
// user can find it, beside the bundle or in the home folder, and if neither is free it stays where it
// waits.
Error keep_previous_app(SwapPaths const& paths, Error failure, SwapSteps& steps) {
    auto const user_work_folder = paths.backup.parent_path();
    remove_tree(paths.new_bundle);
    auto const waiting = waiting_old_bundle(paths);
    if (something_exists_at(paths.bundle) || !waiting) {
        remove_tree(user_work_folder);
        return failure;
    }
    std::vector<std::filesystem::path> folders{paths.bundle.parent_path()};
    if (auto home = home_folder())
        folders.push_back(std::move(*home));
    auto kept = *waiting;
    for (auto const& folder : folders) {
        auto const candidate = folder / previous_version_name(paths.bundle);
        if (!something_exists_at(candidate) && steps.move(*waiting, candidate) == 0) {
            kept = candidate;
            remove_tree(waiting->parent_path());
            break;
        }
    }
    if (kept != paths.backup)
        remove_tree(user_work_folder);
    return left_at(kept);
}

} // namespace

Result<void> install(std::span<std::uint8_t const> archive, Release const& release,
                     std::string_view identifier) {
    TRY_VOID(verify_signature(archive, release));
    auto version = TRY(semver::Version::parse(release.version));
    return install_bundle(archive, release.bundle_path, {std::string(identifier), std::move(version)});
}

Result<void> install_bundle(std::span<std::uint8_t const> archive, std::filesystem::path const& bundle_path,
                            NewBundleRules const& rules, SwapSteps& steps) {
    auto const bundle = TRY(absolute_path(bundle_path));
    struct stat info;
    TRY(check_syscall(::stat(bundle.c_str(), &info)));
    auto const work = TRY(make_work_folders(bundle, info.st_dev));
    SwapPaths const paths{
        .bundle = bundle,
        .new_bundle = work.new_bundle,
        .backup = work.backup_folder / "current_app",
        .administrator_folder = bundle.parent_path() / (backup_folder_prefix + random_suffix()),
    };
    auto const remove_work_folders = [&] {
        remove_tree(work.new_bundle);
        remove_tree(work.backup_folder);
    };
    auto const checked = [&]() -> Result<void> {
        TRY_VOID(unpack_bundle(archive, work.new_bundle));
        TRY(check_syscall(::chmod(work.new_bundle.c_str(), 0755)));
        TRY_VOID(check_new_bundle(work.new_bundle, rules.identifier));
        // Read last, right before the swap, so a newer bundle put there meanwhile is seen.
        return check_newer_than_installed(bundle, rules.version);
    }();
    if (!checked) {
        remove_work_folders();
        return checked.error();
    }

    if (auto replaced = replace_bundle(paths, work.place, steps); !replaced)
        return keep_previous_app(paths, replaced.release_error(), steps);

    // Only the modification time changes, which file managers watch for; whether it works changes nothing.
    (void)run_and_wait({"/usr/bin/touch", bundle.native()});
    remove_work_folders();
    return {};
}

} // namespace trellis::updater
