#include <framework/app/modules/bundle_type.h>
#include <framework/app/modules/modules.h>

namespace trellis::app::modules {

namespace {

// The framework's own version, which pages may ask for beside the application's.
constexpr char trellis_version[] = "0.1.0";

nlohmann::json running_bundle_type() {
    std::error_code error;
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    auto const type = error ? std::nullopt : bundle_type(executable);
    return type ? nlohmann::json(*type) : nlohmann::json(nullptr);
}

} // namespace

Module app_module() {
    Module module{"app", {}};
    auto& commands = module.commands;
    commands["version"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(call.app.package_info().version.to_string());
    };
    commands["name"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(call.app.package_info().name);
    };
    commands["trellis_version"] = [](Invocation const&) -> Result<nlohmann::json> {
        return nlohmann::json(trellis_version);
    };
    commands["identifier"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(call.app.config().identifier);
    };
    commands["bundle_type"] = [](Invocation const&) -> Result<nlohmann::json> {
        return running_bundle_type();
    };
    commands["supports_multiple_windows"] = [](Invocation const&) -> Result<nlohmann::json> {
        return nlohmann::json(true);
    };
    // The application announces no events of its own on this desktop, so there is nothing to listen to.
    for (auto const* name : {"register_listener", "remove_listener"}) {
        commands[name] = [command = std::string(name)](Invocation const&) -> Result<nlohmann::json> {
            return not_supported("app", command);
        };
    }
    return module;
}

} // namespace trellis::app::modules
