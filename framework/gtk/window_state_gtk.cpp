#include <cstring>

#include <framework/app/window_state.h>
#include <framework/gtk/app_core.h>

namespace trellis::app::detail {

namespace {

PhysicalSize physical_size(int width, int height, int scale) {
    return {std::int64_t{width} * scale, std::int64_t{height} * scale};
}

PhysicalPosition physical_position(int x, int y, int scale) {
    return {std::int64_t{x} * scale, std::int64_t{y} * scale};
}

MonitorState monitor_state(GdkMonitor* monitor) {
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    int const scale = gdk_monitor_get_scale_factor(monitor);
    char const* model = gdk_monitor_get_model(monitor);
    return {model != nullptr ? model : "",
            physical_position(geometry.x, geometry.y, scale),
            physical_size(geometry.width, geometry.height, scale),
            physical_position(work_area.x, work_area.y, scale),
            physical_size(work_area.width, work_area.height, scale),
            static_cast<double>(scale)};
}

Theme desktop_theme() {
    gboolean prefers_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefers_dark,
                 "gtk-theme-name", &theme_name, nullptr);
    std::string_view const name = theme_name != nullptr ? theme_name : "";
    bool const dark = prefers_dark || name.ends_with("-dark") || name.ends_with(":dark");
    g_free(theme_name);
    return dark ? Theme::Dark : Theme::Light;
}

// Where the web view sits in its window's content area (below the menu bar), in points.
std::pair<int, int> webview_offset(Window const& window) {
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(window.webview), window.window, 0, 0, &x, &y);
    return {x, y};
}

} // namespace

std::vector<std::string> window_labels(AppCore& core) {
    std::vector<std::string> labels;
    for (auto const& [label, window] : core.windows)
        labels.push_back(label);
    return labels;
}

std::optional<WindowState> window_state(AppCore& core, std::string_view label) {
    auto const* window = core.find_window(label);
    if (window == nullptr)
        return std::nullopt;
    auto* toplevel = GTK_WINDOW(window->window);
    int const scale = gtk_widget_get_scale_factor(window->window);
    WindowState state;
    char const* title = gtk_window_get_title(toplevel);
    state.title = title != nullptr ? title : "";
    state.scale_factor = scale;
    state.inner_size = physical_size(gtk_widget_get_allocated_width(GTK_WIDGET(window->webview)),
                                     gtk_widget_get_allocated_height(GTK_WIDGET(window->webview)), scale);
    if (auto* surface = gtk_widget_get_window(window->window)) {
        auto const [offset_x, offset_y] = webview_offset(*window);
        int origin_x = 0;
        int origin_y = 0;
        gdk_window_get_origin(surface, &origin_x, &origin_y);
        state.inner_position = physical_position(origin_x + offset_x, origin_y + offset_y, scale);
        GdkRectangle frame;
        gdk_window_get_frame_extents(surface, &frame);
        state.outer_position = physical_position(frame.x, frame.y, scale);
        state.outer_size = physical_size(frame.width, frame.height, scale);
        auto const flags = gdk_window_get_state(surface);
        state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
        state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
        if (auto* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface))
            state.monitor = monitor_state(monitor);
    }
    state.focused = gtk_window_is_active(toplevel);
    state.maximized = gtk_window_is_maximized(toplevel);
    state.visible = gtk_widget_is_visible(window->window);
    state.decorated = gtk_window_get_decorated(toplevel);
    state.resizable = gtk_window_get_resizable(toplevel);
    state.closable = gtk_window_get_deletable(toplevel);
    // GTK maximizes exactly the windows that can be resized, and every window can be minimized.
    state.maximizable = state.resizable;
    state.minimizable = true;
    state.enabled = gtk_widget_is_sensitive(window->window);
    state.theme = desktop_theme();
    return state;
}

std::vector<WebviewState> webview_states(AppCore& core) {
    std::vector<WebviewState> states;
    for (auto const& [label, window] : core.windows) {
        int const scale = gtk_widget_get_scale_factor(window->window);
        auto const [x, y] = webview_offset(*window);
        states.push_back(
            {label, label, physical_position(x, y, scale),
             physical_size(gtk_widget_get_allocated_width(GTK_WIDGET(window->webview)),
                           gtk_widget_get_allocated_height(GTK_WIDGET(window->webview)), scale)});
    }
    return states;
}

std::vector<MonitorState> monitor_states(AppCore&) {
    std::vector<MonitorState> states;
    auto* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        states.push_back(monitor_state(gdk_display_get_monitor(display, i)));
    return states;
}

std::optional<MonitorState> primary_monitor_state(AppCore&) {
    auto* display = gdk_display_get_default();
    // X servers without a monitor marked primary show the desktop on their first one.
    auto* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return std::nullopt;
    return monitor_state(monitor);
}

std::optional<PhysicalPosition> cursor_position(AppCore&) {
    auto* display = gdk_display_get_default();
    auto* seat = gdk_display_get_default_seat(display);
    auto* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr)
        return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    auto* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return physical_position(x, y, monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1);
}

bool toggle_maximize(AppCore& core, std::string_view label) {
    auto const* window = core.find_window(label);
    if (window == nullptr)
        return false;
    auto* toplevel = GTK_WINDOW(window->window);
    if (gtk_window_is_maximized(toplevel))
        gtk_window_unmaximize(toplevel);
    else
        gtk_window_maximize(toplevel);
    return true;
}

void run_in_page(AppCore& core, std::string_view webview_label, std::string const& script) {
    if (auto const* window = core.find_window(webview_label))
        webkit_web_view_evaluate_javascript(window->webview, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
}

} // namespace trellis::app::detail
