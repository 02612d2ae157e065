#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace trellis::app {

// The web view's message channel that the framework's page script posts its calls to.
inline constexpr char bridge_channel[] = "trellis";

// The framework's page script, for the main frame at document start. It gives the page
// window.__TRELLIS__.invoke(command, args) -> Promise and keeps `key` in its own closure, so neither the
// page nor a frame inside it can read it.
std::string bridge_script(std::string_view key);

// A script that hands one event to the listeners of the given numbers in a page: each gets
// {event, id, payload}. The payload is written once, whatever the number of listeners; a page that no
// longer has a listener of a number ignores it.
std::string event_script(std::string_view event, nlohmann::json const& payload,
                         std::vector<std::uint64_t> const& listener_ids);

} // namespace trellis::app
