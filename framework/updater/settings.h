#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>
#include <framework/url/url.h>

namespace trellis::updater {

// The updater's part of the application configuration (the JSON value under the key "updater").
// Everything not here keeps its default: no extra request headers, no time-out, the system's proxy
// settings and trust store.
struct Settings {
    std::vector<url::Url> endpoints; // release-manifest addresses, all https, tried in this order
    std::string pubkey;              // base64 of the minisign public-key file

    static Result<Settings> parse(nlohmann::json const& value);
};

} // namespace trellis::updater
