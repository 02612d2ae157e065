#include <framework/updater/transfer_limits.h>

// Set by the build (CMake cache variables JYV_UPDATER_STALL_SECONDS and JYV_UPDATER_MAX_ARCHIVE_BYTES).
#ifndef TRELLIS_UPDATER_STALL_SECONDS
#error "TRELLIS_UPDATER_STALL_SECONDS must be defined by the build"
#endif
#ifndef TRELLIS_UPDATER_MAX_ARCHIVE_BYTES
#error "TRELLIS_UPDATER_MAX_ARCHIVE_BYTES must be defined by the build"
#endif

namespace trellis::updater {

TransferLimits TransferLimits::of_this_build() {
    return {
        .stall_window = std::chrono::seconds(TRELLIS_UPDATER_STALL_SECONDS),
        .min_bytes_per_second = 1024,
        .max_manifest_bytes = 1024 * 1024,
        .max_archive_bytes = TRELLIS_UPDATER_MAX_ARCHIVE_BYTES,
    };
}

} // namespace trellis::updater
