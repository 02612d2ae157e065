#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellis::app {

// Sizes and positions in the screen's own pixels: logical points times the scale factor.
struct PhysicalSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct PhysicalPosition {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

struct MonitorState {
    std::string name; // the model the display reports; empty when it reports none
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalPosition work_area_position; // the part not taken by panels and docks
    PhysicalSize work_area_size;
    double scale_factor = 1;
};

enum class Theme { Light, Dark };

// What a page may read of a window.
struct WindowState {
    std::string title;
    PhysicalSize inner_size;         // the web view's area, without the menu bar and the frame
    PhysicalPosition inner_position; // its top-left corner on the screen
    PhysicalSize outer_size;         // the whole window with its frame
    PhysicalPosition outer_position;
    double scale_factor = 1;
    bool focused = false;
    bool fullscreen = false;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    bool decorated = false;
    bool resizable = false;
    bool closable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool enabled = false;
    bool always_on_top = false;
    Theme theme = Theme::Light;
    std::optional<MonitorState> monitor; // the monitor showing most of it, once it is on screen
};

// A web view inside its window.
struct WebviewState {
    std::string label;
    std::string window_label;
    PhysicalPosition position; // relative to the window's content area
    PhysicalSize size;
};

namespace detail {

struct AppCore;

// The backend's answers, on the main thread. Labels name windows and web views as the application
// built them; one that names nothing gives nothing.
std::vector<std::string> window_labels(AppCore& core);
std::optional<WindowState> window_state(AppCore& core, std::string_view label);
std::vector<WebviewState> webview_states(AppCore& core);
std::vector<MonitorState> monitor_states(AppCore& core);
std::optional<MonitorState> primary_monitor_state(AppCore& core);
std::optional<PhysicalPosition> cursor_position(AppCore& core);
// Maximizes a window that isn't maximized, restores one that is; false when there is no such window.
bool toggle_maximize(AppCore& core, std::string_view label);
// Runs `script` in the main frame of the web view of that label, when it still exists.
void run_in_page(AppCore& core, std::string_view webview_label, std::string const& script);

} // namespace detail

} // namespace trellis::app
