#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <framework/acl/decision.h>
#include <framework/app/drop_report.h>
#include <framework/app/invocation.h>
#include <framework/app/module.h>
#include <framework/url/url.h>

namespace trellis::app {

// Where a page call came from, as the backend knows it.
struct CallSite {
    std::string window_label;
    std::string webview_label;
};

// One message that a page posted to the bridge's channel, as texts. The framework's page script posts
// {"key", "page", "command", "args"}; anything else has no key.
struct PageMessage {
    std::string_view key;
    std::string_view page;    // the address of the document that made the call, as its own script read it
    std::string_view command; // "plugin:<module>|<command>" or an application command's name
    std::string_view args;    // the arguments as JSON text
};

// Whether a posted message went anywhere.
enum class Delivery {
    Dispatched, // decided and answered (or left to the command to answer)
    Dropped,    // the key was wrong: nobody answers the page
};

// The portable half of the page-to-native command bridge: checks the key of every message the page
// script posts, decides the call against the permission tables and hands it to a module or to the
// application's page-command handler. The backend carries the messages and the answers.
class PageBridge {
public:
    PageBridge(std::string key, std::shared_ptr<acl::Authority const> authority, url::Url frontend_url,
               Modules modules, PageCommandHandler page_command_handler, DropReport drops = {});

    // Only the framework's own page script may know it.
    std::string const& key() const { return m_key; }
    bool is_key(std::string_view received) const;

    // Runs one message. `respond` answers the page once: a value resolves its call, an error text
    // rejects it. A message without the right key is dropped before anything else of it is read:
    // `respond` is never called and standard error hears of it, now and then (DropReport). The call is
    // judged by the address the message names, never by what the web view shows by then.
    Delivery receive(PageMessage const& message, CallSite const& site, AppHandle app,
                     Resolver::Respond respond);

private:
    void dispatch(Invocation& invocation, acl::CommandTarget const& target) const;

    std::string m_key;
    std::shared_ptr<acl::Authority const> m_authority; // null: every call is refused
    url::Url m_frontend_url;
    Modules m_modules;
    PageCommandHandler m_page_command_handler;
    DropReport m_drops;
};

} // namespace trellis::app
