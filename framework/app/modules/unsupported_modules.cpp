#include <initializer_list>

#include <framework/app/modules/modules.h>

namespace trellis::app::modules {

namespace {

// Images, native menus and the resources that hold them have no use for a page of this desktop: no
// command a page may call shows an image or a menu, and a page must not replace the application's
// menu. Their commands are known, so the page learns why nothing happens.
Module unsupported(char const* name, std::initializer_list<char const*> commands) {
    Module module{name, {}};
    for (auto const* command : commands) {
        module.commands[command] = [module_name = std::string(name), command_name = std::string(command)](
                                       Invocation const&) -> Result<nlohmann::json> {
            return not_supported(module_name, command_name);
        };
    }
    return module;
}

} // namespace

Module image_module() {
    return unsupported("image", {"from_bytes", "from_path", "new", "rgba", "size"});
}

Module menu_module() {
    return unsupported("menu", {"append",
                                "create_default",
                                "get",
                                "insert",
                                "is_checked",
                                "is_enabled",
                                "items",
                                "new",
                                "popup",
                                "prepend",
                                "remove",
                                "remove_at",
                                "set_accelerator",
                                "set_as_app_menu",
                                "set_as_help_menu_for_nsapp",
                                "set_as_window_menu",
                                "set_as_windows_menu_for_nsapp",
                                "set_checked",
                                "set_enabled",
                                "set_icon",
                                "set_text",
                                "text"});
}

Module resources_module() {
    return unsupported("resources", {"close"});
}

} // namespace trellis::app::modules
