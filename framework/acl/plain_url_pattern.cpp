#include <charconv>
#include <string_view>

#include <framework/acl/plain_url_pattern.h>

namespace trellis::acl {

namespace {

// The characters a normalised pattern string needs for anything beyond fixed text: names, groups,
// wildcards, modifiers and the escape that quotes them.
constexpr std::string_view pattern_syntax = "*+?:{}()\\";

} // namespace

std::optional<PlainUrlPattern> PlainUrlPattern::from(url::pattern::UrlPattern const& pattern) {
    std::string const* const strings[] = {&pattern.protocol(), &pattern.username(), &pattern.password(),
                                          &pattern.hostname(), &pattern.port(),     &pattern.pathname(),
                                          &pattern.search(),   &pattern.hash()};
    PlainUrlPattern plain;
    for (std::size_t index = 0; index < plain.m_components.size(); ++index) {
        auto const& string = *strings[index];
        if (string == "*")
            plain.m_components[index].any = true;
        else if (string.find_first_of(pattern_syntax) == std::string::npos)
            plain.m_components[index].text = string;
        else
            return std::nullopt;
    }
    return plain;
}

bool PlainUrlPattern::matches(url::Url const& address) const {
    // A lone "*" matches any text without a line terminator, and a parsed address holds none: the URL
    // parser removes tabs and newlines before it reads anything.
    auto const fits = [](Component const& component, std::string_view value) {
        return component.any || component.text == value;
    };
    auto const& [protocol, username, password, hostname, port, pathname, search, hash] = m_components;
    if (!fits(protocol, address.scheme()) || !fits(hostname, address.host().value_or("")) ||
        !fits(username, address.username()) || !fits(password, address.password()))
        return false;
    if (!port.any) {
        // The port as the address serialises it: empty for none or the scheme's default.
        char digits[8];
        auto const end =
            address.port() ? std::to_chars(digits, digits + sizeof digits, *address.port()).ptr : digits;
        if (port.text != std::string_view(digits, end))
            return false;
    }
    // Only a fixed path needs the path, which the address serialises anew on each call.
    if (!pathname.any && pathname.text != address.path())
        return false;
    return fits(search, address.query().value_or("")) && fits(hash, address.fragment().value_or(""));
}

} // namespace trellis::acl
