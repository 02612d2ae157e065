#include <framework/acl/messages.h>
#include <framework/app/bridge_key.h>
#include <framework/app/bridge_limits.h>
#include <framework/app/page_bridge.h>

namespace trellis::app {

PageBridge::PageBridge(std::string key, std::shared_ptr<acl::Authority const> authority,
                       url::Url frontend_url, Modules modules, PageCommandHandler page_command_handler,
                       DropReport drops)
    : m_key(std::move(key)), m_authority(std::move(authority)), m_frontend_url(std::move(frontend_url)),
      m_modules(std::move(modules)), m_page_command_handler(std::move(page_command_handler)),
      m_drops(std::move(drops)) {}

bool PageBridge::is_key(std::string_view received) const {
    return is_bridge_key(m_key, received);
}

Delivery PageBridge::receive(PageMessage const& message, CallSite const& site, AppHandle app,
                             Resolver::Respond respond) {
    if (!is_key(message.key)) {
        m_drops.dropped();
        return Delivery::Dropped;
    }
    Resolver resolver(std::move(respond));
    std::string const command(message.command);
    if (message.command.size() + message.args.size() > max_call_bytes) {
        resolver.reject(call_too_large());
        return Delivery::Dispatched;
    }
    auto page_url = url::Url::parse(message.page);
    if (!page_url || !m_authority) {
        resolver.reject(acl::command_not_allowed(command));
        return Delivery::Dispatched;
    }
    auto decision = acl::decide_call(*m_authority, m_frontend_url,
                                     {command, site.window_label, site.webview_label, page_url.value()});
    if (!decision) {
        resolver.reject(decision.error().message);
        return Delivery::Dispatched;
    }
    // Only the framework's script holds the key, and it sends the arguments as JSON it made itself; a
    // text that isn't is a page that got around it.
    auto args = nlohmann::json::parse(message.args, nullptr, false);
    if (args.is_discarded()) {
        resolver.reject("The arguments of " + command + " are not JSON");
        return Delivery::Dispatched;
    }
    auto grant = decision.release_value();
    Invocation invocation{command,
                          std::move(args),
                          site.window_label,
                          site.webview_label,
                          page_url.release_value(),
                          std::move(resolver),
                          std::move(app),
                          std::move(grant.entries)};
    dispatch(invocation, grant.target);
    return Delivery::Dispatched;
}

void PageBridge::dispatch(Invocation& invocation, acl::CommandTarget const& target) const {
    if (auto const* application = std::get_if<acl::ApplicationCommand>(&target)) {
        if (!m_page_command_handler || !m_page_command_handler(invocation))
            invocation.resolver.reject(acl::command_not_found(application->name));
        return;
    }
    auto const& plugin = std::get<acl::PluginCommand>(target);
    auto const module = m_modules.find(plugin.module);
    if (module == m_modules.end()) {
        invocation.resolver.reject(acl::plugin_not_found(plugin.module));
        return;
    }
    auto const command = module->second.commands.find(plugin.command);
    if (command == module->second.commands.end()) {
        invocation.resolver.reject(acl::command_not_found(plugin.command));
        return;
    }
    auto answer = command->second(invocation);
    if (answer)
        invocation.resolver.resolve(answer.release_value());
    else
        invocation.resolver.reject(answer.error().message);
}

} // namespace trellis::app
