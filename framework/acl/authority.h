#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <framework/acl/access.h>
#include <framework/url/url.h>

namespace trellis::acl {

// A call from one of the application's own pages.
struct OwnPage {};

// A call from any other page, at the address the call came from.
struct RemotePage {
    url::Url const* address;
};

using CallingPage = std::variant<OwnPage, RemotePage>;

// Holds the permission tables for the life of the application and answers which grants let a page call a
// command. The tables never change after construction; the lock keeps each look-up whole should that
// ever stop being true.
class Authority {
public:
    explicit Authority(Tables tables);

    // Moving happens while the authority is built and handed over, before any look-up; the new object
    // gets a lock of its own.
    Authority(Authority&& other) noexcept;
    Authority& operator=(Authority&& other) noexcept;

    // The grants of `command` that cover this page, window and web view, copied in table order; nothing
    // when the command is denied to this page or no grant covers the call.
    std::optional<std::vector<AccessEntry>> resolve_access(std::string_view command,
                                                           std::string_view window_label,
                                                           std::string_view webview_label,
                                                           CallingPage const& page) const;

    bool checks_application_commands() const {
        return m_tables.application_commands == CheckApplicationCommands::Yes;
    }

    Tables const& tables() const { return m_tables; }

private:
    mutable std::mutex m_mutex;
    Tables m_tables;
};

} // namespace trellis::acl
