#pragma once

#include <filesystem>
#include <string>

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

    // Runs a /bin/sh command as the administrator, behind the system's own password prompt. True when it
    // ran and ended with status 0; a cancelled prompt or a refused authorisation is a failure.
    virtual bool run_as_administrator(std::string const& command);
};

SwapSteps& system_swap_steps();

// The failure of an installation whose administrator step failed or was cancelled.
inline constexpr char const* failed_to_move_message = "Failed to move the new app into place";

// Puts the folder `new_bundle` at the path `bundle`: by an atomic swap, which leaves the old bundle at
// `new_bundle`; else by moving the old bundle to `backup` and the new one in; else, when permission was
// denied, by the same moves as the administrator. A failed move-in puts the old bundle back from `backup`
// when it can. The error is the operating system's, or `failed_to_move_message` after the administrator
// step.
Result<void> replace_bundle(std::filesystem::path const& bundle, std::filesystem::path const& new_bundle,
                            std::filesystem::path const& backup, SwapSteps& steps);

} // namespace trellis::updater
