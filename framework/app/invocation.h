#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/acl/access.h>
#include <framework/app/app_handle.h>
#include <framework/url/url.h>

namespace trellis::app {

// Answers one page command, once: a value resolves the page's pending call, a text rejects it.
class Resolver {
public:
    using Respond = std::function<void(bool ok, nlohmann::json value)>;

    explicit Resolver(Respond respond) : m_respond(std::make_shared<Respond>(std::move(respond))) {}

    void resolve(nlohmann::json value) const { answer(true, std::move(value)); }
    void reject(std::string const& message) const { answer(false, message); }

private:
    void answer(bool ok, nlohmann::json value) const;

    // Shared so copies of an invocation still answer only once.
    std::shared_ptr<Respond> m_respond;
};

// One call of a page script, after the permission check.
struct Invocation {
    std::string command;
    nlohmann::json args;
    std::string window_label;
    std::string webview_label;
    url::Url page_url;
    Resolver resolver;
    AppHandle app;                          // the application of the calling web view
    std::vector<acl::AccessEntry> granting; // the grants that let the call through, in table order
};

// Returns whether it knew the command; the framework answers an unknown one itself.
using PageCommandHandler = std::function<bool(Invocation&)>;

} // namespace trellis::app
