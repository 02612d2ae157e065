#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <framework/app/app.h>
#include <framework/app/menu.h>
#include <framework/app/webview_window.h>

namespace trellis::app::detail {

// One window with its web view. Lives from its creation until GTK destroys the window.
struct AppCore;
struct BridgeHost;

struct Window {
    AppCore* core = nullptr; // outlives every window
    WebviewWindowSettings settings;
    GtkWidget* window = nullptr;
    WebKitWebView* webview = nullptr;
};

// The application behind every AppHandle. Members below `main thread only` are touched on the main
// thread alone; the others are fixed once the application is built.
struct AppCore : std::enable_shared_from_this<AppCore> {
    AppCore(Context context, ManagedState state, PageCommandHandler page_command_handler, SetupHandler setup);

    Context context;
    PathResolver paths;
    ManagedState state;
    PageCommandHandler page_command_handler;
    SetupHandler setup;
    std::vector<Menu> menu;
    WebKitWebContext* web_context = nullptr;
    std::shared_ptr<BridgeHost> bridge; // page commands of every web view; made with the application
    std::thread::id main_thread;

    // main thread only
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
    std::set<std::filesystem::path> download_destinations; // of the downloads not yet ended
    RunEventHandler run_event_handler;
    bool exit_event_delivered = false;
    bool exiting = false;
    bool loop_running = false;
    int exit_code = 0;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
    Window* find_window(std::string_view label);
    Window* find_window(WebKitWebView* webview);

    // Delivers RunEvent::Exit to the run-event handler, the first time only.
    void deliver_exit_event();
    // Ends the run: the exit event, every window closed, the loop left; run() then ends the process.
    void request_exit(int code);
    void destroy_windows();
};

// Posts `task` to the main loop; it runs later even when posted from the main thread.
void post_to_main_thread(std::function<void()> task);

// Runs `task` on the main thread and waits for its result.
template <typename Task>
auto call_on_main_thread(AppCore const& core, Task task) -> decltype(task()) {
    if (core.on_main_thread())
        return task();
    std::promise<decltype(task())> promise;
    auto future = promise.get_future();
    post_to_main_thread([&] { promise.set_value(task()); });
    return future.get();
}

} // namespace trellis::app::detail
