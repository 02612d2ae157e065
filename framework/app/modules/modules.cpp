#include <framework/app/modules/modules.h>

namespace trellis::app::modules {

Modules core_modules(std::shared_ptr<EventHub> events) {
    Modules modules;
    for (auto& module : {app_module(), event_module(std::move(events)), image_module(), menu_module(),
                         path_module(), resources_module(), webview_module(), window_module()})
        modules.emplace(module.name, module);
    return modules;
}

Error not_supported(std::string_view module, std::string_view command) {
    return Error{"Command plugin:" + std::string(module) + "|" + std::string(command) +
                 " is not supported on this platform"};
}

} // namespace trellis::app::modules
