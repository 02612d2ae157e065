#include <cerrno>
#include <string>

#include <sys/stat.h>

#include <framework/app/bundle_info.h>
#include <framework/updater/bundle_checks.h>
#include <framework/updater/install_syscalls.h>

namespace trellis::updater {

namespace {

Error not_runnable(std::string const& reason) {
    return Error{"the update is not an application bundle that can run: " + reason};
}

// A name that stays in Contents/MacOS.
bool is_plain_file_name(std::string_view name) {
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

Result<void> check_program(std::filesystem::path const& macos, std::string const& name) {
    auto const shown = "Contents/MacOS/" + name;
    if (!is_plain_file_name(name))
        return not_runnable("the program name \"" + name + "\" in Contents/Info.plist is not a file name");
    struct stat info;
    if (::lstat((macos / name).c_str(), &info) != 0)
        return not_runnable(shown + ": " + os_error(errno).message);
    if (!S_ISREG(info.st_mode))
        return not_runnable(shown + " is not a regular file");
    if ((info.st_mode & S_IXUSR) == 0)
        return not_runnable(shown + " is not executable");
    return {};
}

} // namespace

Result<void> check_new_bundle(std::filesystem::path const& bundle, std::string_view identifier) {
    auto const contents = bundle / "Contents";
    auto const info = app::read_bundle_info(contents / "Info.plist");
    if (!info)
        return not_runnable("Contents/Info.plist: " + info.error().message);
    if (!info->executable)
        return not_runnable("Contents/Info.plist names no program (CFBundleExecutable)");
    TRY_VOID(check_program(contents / "MacOS", *info->executable));
    if (info->identifier != identifier)
        return not_runnable("it is the application \"" + info->identifier.value_or("") + "\", not \"" +
                            std::string(identifier) + "\" (CFBundleIdentifier)");
    return {};
}

Result<void> check_newer_than_installed(std::filesystem::path const& bundle, semver::Version const& version) {
    auto const info = app::read_bundle_info(bundle / "Contents/Info.plist");
    if (!info)
        return {};
    auto const text = info->short_version ? info->short_version : info->version;
    if (!text)
        return {};
    auto const installed = semver::Version::parse(*text);
    if (!installed || version > *installed)
        return {};
    return Error{"the installed application is version " + *text + " already; the update to " +
                 version.to_string() + " is not newer"};
}

} // namespace trellis::updater
