#include <framework/app/modules/window_json.h>

namespace trellis::app::modules {

nlohmann::json to_json(PhysicalSize const& size) {
    return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json to_json(PhysicalPosition const& position) {
    return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json to_json(MonitorState const& monitor) {
    return {{"name", monitor.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(monitor.name)},
            {"position", to_json(monitor.position)},
            {"size", to_json(monitor.size)},
            {"workArea",
             {{"position", to_json(monitor.work_area_position)}, {"size", to_json(monitor.work_area_size)}}},
            {"scaleFactor", monitor.scale_factor}};
}

nlohmann::json to_json(std::optional<MonitorState> const& monitor) {
    return monitor ? to_json(*monitor) : nlohmann::json(nullptr);
}

} // namespace trellis::app::modules
