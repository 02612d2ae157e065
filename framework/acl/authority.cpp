#include <algorithm>

#include <framework/acl/authority.h>
#include <framework/acl/wildcard.h>

namespace trellis::acl {

namespace {

bool context_matches(PageContext const& context, CallingPage const& page) {
    if (std::holds_alternative<OwnOrigin>(context))
        return std::holds_alternative<OwnPage>(page);
    // A remote pattern is never tested against an own page: the own-origin entries alone decide those.
    auto const* remote_page = std::get_if<RemotePage>(&page);
    return remote_page && std::get<RemoteUrlPattern>(context).matches(*remote_page->address);
}

bool any_label_matches(std::vector<std::string> const& patterns, std::string_view label) {
    return std::ranges::any_of(patterns,
                               [&](std::string const& pattern) { return label_matches(pattern, label); });
}

} // namespace

Authority::Authority(Tables tables) : m_tables(std::move(tables)) {}

Authority::Authority(Authority&& other) noexcept {
    std::scoped_lock lock(other.m_mutex);
    m_tables = std::move(other.m_tables);
}

Authority& Authority::operator=(Authority&& other) noexcept {
    if (this != &other) {
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_tables = std::move(other.m_tables);
    }
    return *this;
}

std::optional<std::vector<AccessEntry>> Authority::resolve_access(std::string_view command,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  CallingPage const& page) const {
    std::scoped_lock lock(m_mutex);

    if (auto denied = m_tables.denied.find(command); denied != m_tables.denied.end()) {
        auto const& entries = denied->second;
        if (std::ranges::any_of(
                entries, [&](AccessEntry const& entry) { return context_matches(entry.context, page); }))
            return std::nullopt;
    }

    auto allowed = m_tables.allowed.find(command);
    if (allowed == m_tables.allowed.end())
        return std::nullopt;

    std::vector<AccessEntry> granting;
    for (auto const& entry : allowed->second) {
        if (!context_matches(entry.context, page))
            continue;
        if (any_label_matches(entry.webviews, webview_label) ||
            any_label_matches(entry.windows, window_label))
            granting.push_back(entry);
    }
    if (granting.empty())
        return std::nullopt;
    return granting;
}

} // namespace trellis::acl
