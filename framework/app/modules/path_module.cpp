#include <framework/app/modules/arguments.h>
#include <framework/app/modules/modules.h>
#include <framework/app/modules/path.h>

namespace trellis::app::modules {

namespace {

std::string working_dir() {
    std::error_code error;
    auto const current = std::filesystem::current_path(error);
    return error ? std::string("/") : current.string();
}

} // namespace

Module path_module() {
    Module module{"path", {}};
    auto& commands = module.commands;
    commands["normalize"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(normalize(TRY(string_argument(call.args, "path"))));
    };
    commands["join"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(join(TRY(strings_argument(call.args, "paths"))));
    };
    commands["resolve"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(resolve(TRY(strings_argument(call.args, "paths")), working_dir()));
    };
    commands["basename"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto const suffix = TRY(optional_string_argument(call.args, "ext"));
        return nlohmann::json(basename(TRY(string_argument(call.args, "path")),
                                       suffix ? std::optional<std::string_view>(*suffix) : std::nullopt));
    };
    commands["dirname"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(dirname(TRY(string_argument(call.args, "path"))));
    };
    commands["extname"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(extname(TRY(string_argument(call.args, "path"))));
    };
    commands["is_absolute"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return nlohmann::json(is_absolute(TRY(string_argument(call.args, "path"))));
    };
    commands["resolve_directory"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto const directory = TRY(string_argument(call.args, "directory"));
        auto const path = TRY(optional_string_argument(call.args, "path"));
        return nlohmann::json(TRY(resolve_directory(directory, path, call.app.path())));
    };
    return module;
}

} // namespace trellis::app::modules
