#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <framework/app/bundle_restart.h>
#include <framework/app/running_executable.h>
#include <framework/gtk/app_core.h>
#include <framework/gtk/bridge_gtk.h>
#include <framework/gtk/quit_signals.h>
#include <framework/gtk/web_address.h>
#include <framework/gtk/web_context.h>

namespace trellis::app {

namespace detail {

AppCore::AppCore(Context context, ManagedState state, PageCommandHandler page_command_handler,
                 SetupHandler setup)
    : context(std::move(context)), paths(PathResolver::for_process(this->context.config.identifier)),
      state(std::move(state)), page_command_handler(std::move(page_command_handler)), setup(std::move(setup)),
      menu(default_menu(this->context.config.product_name)), main_thread(std::this_thread::get_id()) {}

Window* AppCore::find_window(std::string_view label) {
    auto const found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

Window* AppCore::find_window(WebKitWebView* webview) {
    for (auto& [label, window] : windows) {
        if (window->webview == webview)
            return window.get();
    }
    return nullptr;
}

void AppCore::deliver_exit_event() {
    if (std::exchange(exit_event_delivered, true) || !run_event_handler)
        return;
    AppHandle handle(shared_from_this());
    run_event_handler(handle, RunEvent::Exit);
}

void AppCore::destroy_windows() {
    std::vector<GtkWidget*> toplevels;
    for (auto const& [label, window] : windows)
        toplevels.push_back(window->window);
    for (auto* toplevel : toplevels)
        gtk_widget_destroy(toplevel);
}

void AppCore::request_exit(int code) {
    if (std::exchange(exiting, true))
        return;
    exit_code = code;
    deliver_exit_event();
    destroy_windows();
    if (loop_running)
        gtk_main_quit();
}

} // namespace detail

Config const& AppHandle::config() const {
    return m_core->context.config;
}

PackageInfo const& AppHandle::package_info() const {
    return m_core->context.package_info;
}

PathResolver const& AppHandle::path() const {
    return m_core->paths;
}

std::shared_ptr<void> AppHandle::managed(std::type_index type) const {
    return m_core->state.find(type);
}

std::optional<WindowRef> AppHandle::get_webview_window(std::string_view label) const {
    bool const exists =
        detail::call_on_main_thread(*m_core, [&] { return m_core->find_window(label) != nullptr; });
    if (!exists)
        return std::nullopt;
    return WindowRef(m_core, std::string(label));
}

std::optional<url::Url> AppHandle::webview_url(std::string_view label) const {
    return detail::call_on_main_thread(*m_core, [&]() -> std::optional<url::Url> {
        auto* window = m_core->find_window(label);
        if (window == nullptr)
            return std::nullopt;
        return detail::page_url(window->webview);
    });
}

std::optional<url::Url> WindowRef::url() const {
    return AppHandle(m_core).webview_url(m_label);
}

void AppHandle::run_on_main_thread(std::function<void()> task) const {
    detail::post_to_main_thread(std::move(task));
}

void AppHandle::exit(int code) const {
    detail::post_to_main_thread([core = m_core, code] { core->request_exit(code); });
}

// The arguments this process was started with, after the program's name.
static std::vector<std::string> arguments_after_first() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string const text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

Error AppHandle::restart() const {
    return detail::call_on_main_thread(*m_core, [core = m_core] {
        // The exit event comes first, as it may install an update and so change the program to start.
        // The windows stay until the new program has started, so a failed start leaves the application
        // as it was.
        core->deliver_exit_event();
        auto started = start_from_bundle(running_executable(), arguments_after_first());
        if (!started) {
            std::fprintf(stderr, "Failed to restart: %s\n", started.error().message.c_str());
            return started.release_error();
        }
        core->exiting = true;
        core->destroy_windows();
        std::fflush(stdout);
        std::exit(0);
    });
}

Result<App> Builder::build(Context context) {
    if (m_error)
        return *m_error;
    // Recorded before anything can replace the bundle the program was started from.
    running_executable();
    GError* error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "failed to initialise GTK";
        g_clear_error(&error);
        return Error{std::move(message)};
    }
    auto core = std::make_shared<detail::AppCore>(std::move(context), std::move(m_state),
                                                  std::move(m_page_command_handler), std::move(m_setup));
    core->web_context = TRY(detail::create_web_context(core));
    core->bridge = TRY(detail::make_bridge_host(*core));
    AppHandle handle(core);
    for (auto const& component : m_components) {
        auto const& plugins = core->context.config.plugins;
        auto const settings = plugins.find(component.name);
        TRY_VOID(
            component.initialise(handle, settings == plugins.end() ? nlohmann::json() : settings->second));
    }
    return App(core);
}

static gboolean run_setup(gpointer data) {
    auto& core = *static_cast<detail::AppCore*>(data);
    AppHandle handle(core.shared_from_this());
    if (auto setup = core.setup(handle); !setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().message.c_str());
        core.exiting = true;
        core.exit_code = 101;
        core.destroy_windows();
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (core.run_event_handler)
        core.run_event_handler(handle, RunEvent::Ready);
    return G_SOURCE_REMOVE;
}

void App::run(RunEventHandler handler) {
    m_core->run_event_handler = std::move(handler);
    m_core->loop_running = true;
    detail::quit_on_signals(*m_core);
    g_idle_add(run_setup, m_core.get());
    gtk_main();
    m_core->loop_running = false;
    std::fflush(stdout);
    std::exit(m_core->exit_code);
}

} // namespace trellis::app
