#pragma once

#include <chrono>
#include <functional>

#include <framework/app/app_handle.h>

namespace jyv {

// How long the update thread waits after a cycle that stored nothing.
inline constexpr std::chrono::seconds update_check_interval{21600};

// One check-download-store cycle: true exactly when a verified release is now pending. Every failure
// gives false, silently.
bool prepare_update(trellis::app::AppHandle const& app);

// Runs `cycle` at once, then after each `sleep` of the interval, until one cycle gives true.
void repeat_until_stored(std::function<bool()> const& cycle,
                         std::function<void(std::chrono::seconds)> const& sleep);

// The body of the update thread.
void update_thread(trellis::app::AppHandle app);

// Starts update_thread on a detached thread; ends the process with status 101 when it can't start.
void start_update_thread(trellis::app::AppHandle app);

} // namespace jyv
