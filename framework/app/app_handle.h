#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include <framework/app/context.h>
#include <framework/app/path_resolver.h>
#include <framework/url/url.h>

namespace trellis::app {

namespace detail {
struct AppCore;
}

// A window that the framework keeps, found by its label. It stays valid after the window has
// closed; it then finds nothing.
class WindowRef {
public:
    WindowRef(std::shared_ptr<detail::AppCore> core, std::string label)
        : m_core(std::move(core)), m_label(std::move(label)) {}

    std::string const& label() const { return m_label; }
    // The address its web view shows now, when the window still exists and the address parses.
    std::optional<url::Url> url() const;

private:
    std::shared_ptr<detail::AppCore> m_core;
    std::string m_label;
};

// The running application, shared by copy. Every member may be called from any thread; what needs
// the main thread is carried out there.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::AppCore> core) : m_core(std::move(core)) {}

    // The value of type T given to Builder::manage, or null.
    template <typename T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(managed(typeid(T)));
    }

    Config const& config() const;
    PackageInfo const& package_info() const;
    PathResolver const& path() const;

    std::optional<WindowRef> get_webview_window(std::string_view label) const;
    std::optional<url::Url> webview_url(std::string_view label) const;

    // Runs `task` on the main thread, later; never inside this call.
    void run_on_main_thread(std::function<void()> task) const;

    // Ends the application with `code` once the run-event handler has seen the exit event.
    void exit(int code) const;

    // Delivers the exit event, starts the application anew from its bundle with the same arguments,
    // closes every window and ends this process. Comes back only when the new program could not be
    // started, with why (also written on standard error); the application then goes on running.
    [[nodiscard]] Error restart() const;

    std::shared_ptr<detail::AppCore> const& core() const { return m_core; }

private:
    std::shared_ptr<void> managed(std::type_index type) const;

    std::shared_ptr<detail::AppCore> m_core;
};

} // namespace trellis::app
