#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include <framework/app/app_handle.h>
#include <framework/app/component.h>
#include <framework/app/context.h>
#include <framework/app/invocation.h>
#include <framework/app/managed_state.h>
#include <framework/app/run_event.h>
#include <framework/core/result.h>

namespace trellis::app {

using SetupHandler = std::function<Result<void>(AppHandle&)>;

// A built application, ready to take over the main thread.
class App {
public:
    explicit App(std::shared_ptr<detail::AppCore> core) : m_core(std::move(core)) {}

    AppHandle handle() const { return AppHandle(m_core); }

    // Calls the setup handler once the event loop is ready, then runs the loop on the main thread until
    // the application ends, delivering every run event to `handler`. The process ends here with the
    // exit code the application asked for: 101 after "Failed to setup app: <error>" when setup fails.
    // SIGTERM, SIGINT and SIGHUP quit it as the Quit menu item does, with the exit event and status 0.
    [[noreturn]] void run(RunEventHandler handler);

private:
    std::shared_ptr<detail::AppCore> m_core;
};

class Builder {
public:
    // The builder is the first thing an application makes, so it first gives the process valid standard
    // streams (open_closed_standard_streams), before the toolkit opens its first descriptor.
    Builder();

    // Components are initialised in the order they were added.
    Builder& component(Component component);

    template <typename T>
    Builder& manage(std::shared_ptr<T> value) {
        return manage_erased(typeid(T), std::move(value));
    }

    Builder& on_page_command(PageCommandHandler handler);
    Builder& setup(SetupHandler handler);

    // Starts the toolkit (this fails without a display), the web view runtime and the default menu,
    // then initialises the components with their settings from the configuration.
    Result<App> build(Context context);

private:
    Builder& manage_erased(std::type_index type, std::shared_ptr<void> value);

    std::vector<Component> m_components;
    ManagedState m_state;
    std::optional<Error> m_error; // the first refused registration, reported by build()
    PageCommandHandler m_page_command_handler = [](Invocation&) { return false; };
    SetupHandler m_setup = [](AppHandle&) -> Result<void> { return {}; };
};

} // namespace trellis::app
