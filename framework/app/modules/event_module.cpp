#include <framework/app/bridge_script.h>
#include <framework/app/label.h>
#include <framework/app/modules/arguments.h>
#include <framework/app/modules/modules.h>
#include <framework/app/window_state.h>

namespace trellis::app::modules {

namespace {

// Event names go back into pages inside scripts and messages, so they keep to the characters of labels.
Result<std::string> event_name(Invocation const& call) {
    auto name = TRY(string_argument(call.args, "event"));
    if (!is_valid_label(name))
        return Error{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`"};
    return name;
}

void deliver(Invocation const& call, EventHub const& events, std::string const& event,
             std::optional<std::string_view> target) {
    auto const payload =
        call.args.is_object() ? call.args.value("payload", nlohmann::json()) : nlohmann::json();
    // One script per page, however many of its listeners there are.
    for (auto const& [webview_label, ids] : events.listeners(event, target))
        detail::run_in_page(*call.app.core(), webview_label, event_script(event, payload, ids));
}

} // namespace

Module event_module(std::shared_ptr<EventHub> events) {
    Module module{"event", {}};
    auto& commands = module.commands;
    commands["listen"] = [events](Invocation const& call) -> Result<nlohmann::json> {
        auto event = TRY(event_name(call));
        // The page keeps the function itself; the number only shows that one was given.
        [[maybe_unused]] auto const handler = TRY(count_argument(call.args, "handler"));
        return nlohmann::json(events->listen(call.webview_label, std::move(event)));
    };
    commands["unlisten"] = [events](Invocation const& call) -> Result<nlohmann::json> {
        auto const event = TRY(event_name(call));
        events->unlisten(call.webview_label, event, TRY(count_argument(call.args, "eventId")));
        return nlohmann::json(nullptr);
    };
    commands["emit"] = [events](Invocation const& call) -> Result<nlohmann::json> {
        deliver(call, *events, TRY(event_name(call)), std::nullopt);
        return nlohmann::json(nullptr);
    };
    commands["emit_to"] = [events](Invocation const& call) -> Result<nlohmann::json> {
        auto const target = TRY(string_argument(call.args, "target"));
        deliver(call, *events, TRY(event_name(call)), target);
        return nlohmann::json(nullptr);
    };
    return module;
}

} // namespace trellis::app::modules
