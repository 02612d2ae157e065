#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>
#include <framework/semver/semver.h>
#include <framework/updater/http_client.h>
#include <framework/updater/release.h>
#include <framework/updater/settings.h>
#include <framework/updater/transfer_limits.h>

namespace trellis::updater {

// Asks the update server whether a newer release than the running one exists, and fetches and verifies
// its archive. Made anew for each check cycle; the Release it finds outlives it.
class Updater {
public:
    // `settings` is the configuration's JSON value under "updater"; `executable` is the running program,
    // which must lie at <bundle>/Contents/MacOS/<name>. Tests pass tighter `limits` than the build's.
    static Result<Updater> make(nlohmann::json const& settings, semver::Version current_version,
                                std::filesystem::path const& executable,
                                TransferLimits limits = TransferLimits::of_this_build());

    // The release announced by the first endpoint that answers a valid manifest, when it is newer than
    // the running version; nothing when it is not or when the server answers 204.
    Result<std::optional<Release>> check() const;

    // Fetches the release's archive into memory and checks its signature. `on_chunk` gets each piece's
    // length and the total when the server gave one; `on_finish` runs once the body is complete.
    Result<std::vector<std::uint8_t>>
    download(Release const& release,
             std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk,
             std::function<void()> on_finish) const;

    std::filesystem::path const& bundle_path() const { return m_bundle_path; }

private:
    Updater(Settings settings, semver::Version current_version, std::filesystem::path bundle_path,
            TransferLimits limits);

    Result<HttpClient> make_client() const;

    Settings m_settings;
    semver::Version m_current_version;
    std::filesystem::path m_bundle_path;
    TransferLimits m_limits;
};

} // namespace trellis::updater
