#pragma once

#include <array>
#include <optional>
#include <string>

#include <framework/url/pattern/url_pattern.h>
#include <framework/url/url.h>

namespace trellis::acl {

// The fast path of a URL pattern whose every component is either a lone "*" or fixed text, as the patterns
// of service origins are. Such a pattern matches by comparing the address's components in place, without
// the copies the general test makes; the URL pattern's own test stays the reference for everything else.
class PlainUrlPattern {
public:
    // Nothing when some component needs the general test.
    static std::optional<PlainUrlPattern> from(url::pattern::UrlPattern const& pattern);

    bool matches(url::Url const& address) const;

private:
    struct Component {
        bool any = false; // a lone "*"
        std::string text; // otherwise exactly this text
    };

    // protocol, username, password, hostname, port, pathname, search, hash
    std::array<Component, 8> m_components;
};

} // namespace trellis::acl
