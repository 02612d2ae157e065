#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <framework/acl/decision.h>
#include <framework/app/invocation.h>
#include <framework/app/module.h>
#include <framework/url/url.h>

namespace trellis::app {

// Where a page call came from, as the web view reports it when the message arrives.
struct CallSite {
    std::string window_label;
    std::string webview_label;
    std::optional<url::Url> page_url; // nothing when the web view shows no address that parses
};

// Whether a posted message went anywhere.
enum class Delivery {
    Dispatched, // decided and answered (or left to the command to answer)
    Dropped,    // the key was wrong: nobody answers the page, ever
};

// The portable half of the page-to-native command bridge: checks the key of every message the page
// script posts, decides the call against the permission tables and hands it to a module or to the
// application's page-command handler. The backend carries the messages and the answers.
class PageBridge {
public:
    PageBridge(std::string key, std::shared_ptr<acl::Authority const> authority, url::Url frontend_url,
               Modules modules, PageCommandHandler page_command_handler);

    // Only the framework's own page script may know it.
    std::string const& key() const { return m_key; }

    // Runs one message, {"key": ..., "command": ..., "args": ...}. `respond` answers the page once: a
    // value resolves its call, an error text rejects it. A message without the right key is dropped:
    // `respond` is never called and one line goes to standard error, which does not name the key.
    Delivery receive(nlohmann::json const& message, CallSite const& site, AppHandle app,
                     Resolver::Respond respond) const;

private:
    void dispatch(Invocation& invocation, acl::CommandTarget const& target) const;

    std::string m_key;
    std::shared_ptr<acl::Authority const> m_authority; // null: every call is refused
    url::Url m_frontend_url;
    Modules m_modules;
    PageCommandHandler m_page_command_handler;
};

} // namespace trellis::app
