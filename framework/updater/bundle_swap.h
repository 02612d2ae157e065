#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <framework/core/result.h>

namespace trellis::updater {

// The file-system steps that replacing a bundle is made of. The installation runs them as they are; a
// test overrides one to make it fail on a real folder and watch what the others do.
class SwapSteps {
public:
    virtual ~SwapSteps() = default;

    // Each gives 0 when done, otherwise the error number of the failed call.
    virtual int exchange(std::filesystem::path const& first, std::filesystem::path const& second);
    virtual int move(std::filesystem::path const& from, std::filesystem::path const& to);

    // Runs a program (its path first, then its arguments) as the administrator, behind the system's own
    // password prompt. True when it ran and ended with status 0; a cancelled prompt or a refused
    // authorisation is a failure.
    virtual bool run_as_administrator(std::vector<std::string> const& command);
};

SwapSteps& system_swap_steps();

// The failure of an installation whose administrator step failed or was cancelled.
inline constexpr char const* failed_to_move_message = "Failed to move the new app into place";

// Where the unpacked release lies: on the bundle's device, where a rename brings it into place, or on
// another one, from where only the administrator step copies it over.
enum class NewBundlePlace {
    BundleDevice,
    OtherDevice,
};

// The paths a replacement works with. All are absolute.
struct SwapPaths {
    std::filesystem::path bundle;     // the installed bundle, which the new one replaces
    std::filesystem::path new_bundle; // the unpacked release
    std::filesystem::path backup;     // where the old bundle waits during the user's own moves
    // A folder the administrator step makes beside the bundle, on its device: the new bundle is copied
    // into it and the old one waits there at "current_app". It must not exist before.
    std::filesystem::path administrator_folder;

    std::filesystem::path administrator_backup() const { return administrator_folder / "current_app"; }
};

// Puts the new bundle at the bundle's path. From the bundle's device: by an atomic swap, which leaves
// the old bundle at `new_bundle`; else by moving the old bundle to `backup` and the new one in. When
// permission was denied, or the new bundle is on another device, the administrator copies the new bundle
// into `administrator_folder`, gives it the old bundle's owner and moves it in the same way. A failed
// move-in puts the old bundle back when it can. The error is the operating system's, or
// `failed_to_move_message` after the administrator step.
Result<void> replace_bundle(SwapPaths const& paths, NewBundlePlace place, SwapSteps& steps);

} // namespace trellis::updater
