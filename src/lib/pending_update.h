#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <framework/updater/release.h>

namespace jyv {

// A release that was downloaded and verified, with the archive that holds it.
struct DownloadedRelease {
    trellis::updater::Release release;
    std::vector<std::uint8_t> archive;
};

// The release waiting to be installed, shared by the update thread (which stores it) and the main
// thread (which reads, installs and clears it). The pair is only ever replaced whole.
class PendingUpdate {
public:
    // Runs `work` on the held pair (or its absence) with the lock taken; it may change the pair.
    template <typename Work>
    decltype(auto) with_lock(Work&& work) {
        std::lock_guard const lock(m_mutex);
        return std::forward<Work>(work)(m_release);
    }

    // Replaces whatever was held.
    void store(DownloadedRelease downloaded) {
        with_lock([&](auto& held) { held = std::move(downloaded); });
    }

    std::optional<std::string> version() {
        return with_lock([](auto const& held) -> std::optional<std::string> {
            if (!held)
                return std::nullopt;
            return held->release.version;
        });
    }

private:
    std::mutex m_mutex;
    std::optional<DownloadedRelease> m_release;
};

} // namespace jyv
