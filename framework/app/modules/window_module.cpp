#include <utility>

#include <framework/app/modules/arguments.h>
#include <framework/app/modules/modules.h>
#include <framework/app/modules/window_json.h>

namespace trellis::app::modules {

namespace {

// The window a command asks about: the one named by `label`, else the calling one.
Result<std::string> window_label(Invocation const& call) {
    return TRY(optional_string_argument(call.args, "label")).value_or(call.window_label);
}

Result<WindowState> window_state(Invocation const& call) {
    auto const label = TRY(window_label(call));
    auto state = detail::window_state(*call.app.core(), label);
    if (!state)
        return Error{"window not found: " + label};
    return std::move(*state);
}

bool contains(MonitorState const& monitor, double x, double y) {
    return x >= monitor.position.x && y >= monitor.position.y &&
           x < monitor.position.x + monitor.size.width && y < monitor.position.y + monitor.size.height;
}

using Getter = nlohmann::json (*)(WindowState const&);

// Each of these reads one thing of the window's state.
constexpr std::pair<char const*, Getter> getters[] = {
    {"title", [](WindowState const& state) -> nlohmann::json { return state.title; }},
    {"inner_size", [](WindowState const& state) { return to_json(state.inner_size); }},
    {"outer_size", [](WindowState const& state) { return to_json(state.outer_size); }},
    {"inner_position", [](WindowState const& state) { return to_json(state.inner_position); }},
    {"outer_position", [](WindowState const& state) { return to_json(state.outer_position); }},
    {"scale_factor", [](WindowState const& state) -> nlohmann::json { return state.scale_factor; }},
    {"is_focused", [](WindowState const& state) -> nlohmann::json { return state.focused; }},
    {"is_fullscreen", [](WindowState const& state) -> nlohmann::json { return state.fullscreen; }},
    {"is_maximized", [](WindowState const& state) -> nlohmann::json { return state.maximized; }},
    {"is_minimized", [](WindowState const& state) -> nlohmann::json { return state.minimized; }},
    {"is_visible", [](WindowState const& state) -> nlohmann::json { return state.visible; }},
    {"is_decorated", [](WindowState const& state) -> nlohmann::json { return state.decorated; }},
    {"is_resizable", [](WindowState const& state) -> nlohmann::json { return state.resizable; }},
    {"is_closable", [](WindowState const& state) -> nlohmann::json { return state.closable; }},
    {"is_maximizable", [](WindowState const& state) -> nlohmann::json { return state.maximizable; }},
    {"is_minimizable", [](WindowState const& state) -> nlohmann::json { return state.minimizable; }},
    {"is_enabled", [](WindowState const& state) -> nlohmann::json { return state.enabled; }},
    {"is_always_on_top", [](WindowState const& state) -> nlohmann::json { return state.always_on_top; }},
    {"theme",
     [](WindowState const& state) -> nlohmann::json {
         return state.theme == Theme::Dark ? "dark" : "light";
     }},
    {"current_monitor", [](WindowState const& state) { return to_json(state.monitor); }},
};

} // namespace

Module window_module() {
    Module module{"window", {}};
    auto& commands = module.commands;
    for (auto const& [name, getter] : getters) {
        // An init-capture: clang 14 cannot capture a structured binding by name.
        commands[name] = [getter = getter](Invocation const& call) -> Result<nlohmann::json> {
            return getter(TRY(window_state(call)));
        };
    }
    commands["get_all_windows"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(detail::window_labels(*call.app.core()));
    };
    commands["primary_monitor"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return to_json(detail::primary_monitor_state(*call.app.core()));
    };
    commands["available_monitors"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto monitors = nlohmann::json::array();
        for (auto const& monitor : detail::monitor_states(*call.app.core()))
            monitors.push_back(to_json(monitor));
        return monitors;
    };
    commands["monitor_from_point"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto const x = TRY(number_argument(call.args, "x"));
        auto const y = TRY(number_argument(call.args, "y"));
        for (auto const& monitor : detail::monitor_states(*call.app.core())) {
            if (contains(monitor, x, y))
                return to_json(monitor);
        }
        return nlohmann::json(nullptr);
    };
    commands["cursor_position"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto const position = detail::cursor_position(*call.app.core());
        if (!position)
            return Error{"the pointer's position is unknown"};
        return to_json(*position);
    };
    commands["internal_toggle_maximize"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto const label = TRY(window_label(call));
        if (!detail::toggle_maximize(*call.app.core(), label))
            return Error{"window not found: " + label};
        return nlohmann::json(nullptr);
    };
    // Android activities and iOS scenes have no counterpart on this desktop.
    for (auto const* name : {"activity_name", "scene_identifier"}) {
        commands[name] = [command = std::string(name)](Invocation const&) -> Result<nlohmann::json> {
            return not_supported("window", command);
        };
    }
    return module;
}

} // namespace trellis::app::modules
