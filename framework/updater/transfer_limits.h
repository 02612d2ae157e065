#pragma once

#include <chrono>
#include <cstdint>

namespace trellis::updater {

// How far the updater lets a server go. No transfer has a total time-out: a large archive on a slow
// line may take hours, as long as it keeps moving.
struct TransferLimits {
    // No connection, handshake or read may wait longer than this, and a body must average at least
    // `min_bytes_per_second` over every window of this length.
    std::chrono::seconds stall_window;
    std::uint64_t min_bytes_per_second;
    // A release manifest is a few hundred bytes; anything near this is not one.
    std::uint64_t max_manifest_bytes;
    // The archive is held in memory whole, so its size is bounded by a build setting.
    std::uint64_t max_archive_bytes;

    // The values this build was configured with.
    static TransferLimits of_this_build();
};

} // namespace trellis::updater
