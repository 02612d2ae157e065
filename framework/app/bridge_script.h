#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace trellis::app {

// The web view's message channel that the framework's page script posts its calls to.
inline constexpr char bridge_channel[] = "trellis";

// The framework's page script, for the main frame at document start. It gives the page
// window.__TRELLIS__.invoke(command, args) -> Promise and keeps `key` in its own closure, so neither the
// page nor a frame inside it can read it.
std::string bridge_script(std::string_view key);

// A script that calls back, in the page, the function the page passed as an argument under the number
// `callback`, with `argument`. A page that no longer has that function ignores it.
std::string callback_script(std::uint64_t callback, nlohmann::json const& argument);

} // namespace trellis::app
