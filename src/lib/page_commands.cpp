#include <string_view>

#include <src/lib/page_commands.h>
#include <src/lib/pending_update.h>
#include <src/lib/update_commands.h>

namespace jyv {

bool route_page_command(trellis::app::Invocation& invocation) {
    // The arguments come from the framework, never from the page: what the page sent is ignored.
    std::string_view const command = invocation.command;
    if (command == "update_ready") {
        auto const version = update_ready(*invocation.app.state<PendingUpdate>());
        invocation.resolver.resolve(version ? nlohmann::json(*version) : nlohmann::json(nullptr));
        return true;
    }
    if (command == "restart_to_update") {
        auto const& app = invocation.app;
        invocation.resolver.reject(restart_to_update(app, *app.state<PendingUpdate>()));
        return true;
    }
    return false;
}

} // namespace jyv
