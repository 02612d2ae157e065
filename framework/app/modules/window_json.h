#pragma once

#include <nlohmann/json.hpp>

#include <framework/app/window_state.h>

namespace trellis::app::modules {

// The shapes pages receive: {width, height}, {x, y}, and a monitor with its name, position, size, work
// area and scale factor.
nlohmann::json to_json(PhysicalSize const& size);
nlohmann::json to_json(PhysicalPosition const& position);
nlohmann::json to_json(MonitorState const& monitor);
nlohmann::json to_json(std::optional<MonitorState> const& monitor);

} // namespace trellis::app::modules
