#include <cstdio>

#include <framework/acl/messages.h>
#include <framework/app/bridge_key.h>
#include <framework/app/page_bridge.h>

namespace trellis::app {

namespace {

std::string_view text_field(nlohmann::json const& message, char const* name) {
    if (!message.is_object())
        return {};
    auto const found = message.find(name);
    if (found == message.end() || !found->is_string())
        return {};
    return found->get_ref<std::string const&>();
}

void report_dropped(nlohmann::json const& message) {
    // The expected key stays out of the line: standard error ends up in logs that others read. The
    // received one is the page's text and could carry anything, so only its length is told.
    auto const received = text_field(message, "key");
    std::fprintf(stderr, "bridge: dropped a page command with a wrong key (received %zu characters)\n",
                 received.size());
}

} // namespace

PageBridge::PageBridge(std::string key, std::shared_ptr<acl::Authority const> authority,
                       url::Url frontend_url, Modules modules, PageCommandHandler page_command_handler)
    : m_key(std::move(key)), m_authority(std::move(authority)), m_frontend_url(std::move(frontend_url)),
      m_modules(std::move(modules)), m_page_command_handler(std::move(page_command_handler)) {}

Delivery PageBridge::receive(nlohmann::json const& message, CallSite const& site, AppHandle app,
                             Resolver::Respond respond) const {
    if (!is_bridge_key(m_key, text_field(message, "key"))) {
        report_dropped(message);
        return Delivery::Dropped;
    }
    Resolver resolver(std::move(respond));
    // Only the framework's script holds the key, and it always sends a text.
    std::string const command(text_field(message, "command"));
    if (!site.page_url || !m_authority) {
        resolver.reject(acl::command_not_allowed(command));
        return Delivery::Dispatched;
    }
    auto decision = acl::decide_call(*m_authority, m_frontend_url,
                                     {command, site.window_label, site.webview_label, *site.page_url});
    if (!decision) {
        resolver.reject(decision.error().message);
        return Delivery::Dispatched;
    }
    auto grant = decision.release_value();
    Invocation invocation{command,           message.value("args", nlohmann::json::object()),
                          site.window_label, site.webview_label,
                          *site.page_url,    std::move(resolver),
                          std::move(app),    std::move(grant.entries)};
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
