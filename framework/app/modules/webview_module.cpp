#include <framework/app/modules/arguments.h>
#include <framework/app/modules/modules.h>
#include <framework/app/modules/window_json.h>

namespace trellis::app::modules {

namespace {

// The web view a command asks about: the one named by `label`, else the calling one.
Result<WebviewState> webview_state(Invocation const& call) {
    auto const label = TRY(optional_string_argument(call.args, "label")).value_or(call.webview_label);
    for (auto& state : detail::webview_states(*call.app.core())) {
        if (state.label == label)
            return std::move(state);
    }
    return Error{"webview not found: " + label};
}

} // namespace

Module webview_module() {
    Module module{"webview", {}};
    auto& commands = module.commands;
    commands["get_all_webviews"] = [](Invocation const& call) -> Result<nlohmann::json> {
        auto webviews = nlohmann::json::array();
        for (auto const& state : detail::webview_states(*call.app.core()))
            webviews.push_back({{"label", state.label}, {"windowLabel", state.window_label}});
        return webviews;
    };
    commands["webview_position"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return to_json(TRY(webview_state(call)).position);
    };
    commands["webview_size"] = [](Invocation const& call) -> Result<nlohmann::json> {
        return to_json(TRY(webview_state(call)).size);
    };
    // The application is built without the web view's developer tools.
    commands["internal_toggle_devtools"] = [](Invocation const&) -> Result<nlohmann::json> {
        return Error{"the developer tools are not available in this build"};
    };
    return module;
}

} // namespace trellis::app::modules
