#pragma once

#include <memory>
#include <optional>
#include <string>

#include <framework/core/result.h>
#include <framework/url/pattern/url_pattern.h>
#include <framework/url/url.h>

namespace trellis::acl {

// The remote pages a grant covers: the pattern text as the capability wrote it and the URL pattern compiled
// from it once. Copies share the compiled pattern, so copying an access entry stays cheap.
class RemoteUrlPattern {
public:
    // Compiles `text` with everything the text leaves open widened to "*": query, fragment, and a path
    // that is missing, empty or "/". The host and port stay exact, so "https://example.com" covers that
    // host on the default port only. A parse failure carries the URL pattern parser's message.
    static Result<RemoteUrlPattern> compile(std::string text);

    std::string const& text() const { return m_compiled->text; }
    url::pattern::UrlPattern const& pattern() const { return m_compiled->pattern; }

    bool matches(url::Url const& address) const { return m_compiled->pattern.test(address); }

    bool operator==(RemoteUrlPattern const& other) const { return text() == other.text(); }

private:
    struct Compiled {
        std::string text;
        url::pattern::UrlPattern pattern;
    };

    explicit RemoteUrlPattern(std::shared_ptr<Compiled const> compiled) : m_compiled(std::move(compiled)) {}

    std::shared_ptr<Compiled const> m_compiled;
};

} // namespace trellis::acl
