#pragma once

#include <memory>
#include <string_view>

#include <framework/app/event_hub.h>
#include <framework/app/module.h>
#include <framework/core/result.h>

namespace trellis::app::modules {

// The framework's modules that pages reach: app, event, image, menu, path, resources, webview and
// window. Each knows the commands of its default permission set, the only ones the tables can grant;
// those that mean nothing here answer not_supported(). Main thread only, like the bridge.
Modules core_modules(std::shared_ptr<EventHub> events);

Module app_module();
Module event_module(std::shared_ptr<EventHub> events);
Module image_module();
Module menu_module();
Module path_module();
Module resources_module();
Module webview_module();
Module window_module();

// The answer of a command a module knows but can't carry out on this desktop.
Error not_supported(std::string_view module, std::string_view command);

} // namespace trellis::app::modules
