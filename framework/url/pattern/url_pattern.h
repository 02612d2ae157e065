#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <framework/core/result.h>
#include <framework/url/url.h>

namespace trellis::url::pattern {

// The components of a URL pattern as a dictionary (the standard's URLPatternInit); absent means unset.
struct Init {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    bool operator==(Init const&) const = default;
};

struct Options {
    bool ignore_case = false;
};

class UrlPatternImpl;

// A compiled URL pattern. Compile once, match many times; matching never allocates a new pattern.
class UrlPattern {
public:
    // From a constructor string ("https://example.com/*"), with an optional base URL.
    static Result<UrlPattern> create(std::string_view input, std::optional<std::string_view> base_url = {},
                                     Options options = {});
    // From a component dictionary.
    static Result<UrlPattern> create(Init const& init, Options options = {});

    // The constructor string parser alone: the dictionary a constructor string stands for.
    static Result<Init> parse_constructor_string(std::string_view input);

    // Whether the parsed address matches every component.
    bool test(Url const& url) const;

    // The normalised pattern string of each component.
    std::string const& protocol() const;
    std::string const& username() const;
    std::string const& password() const;
    std::string const& hostname() const;
    std::string const& port() const;
    std::string const& pathname() const;
    std::string const& search() const;
    std::string const& hash() const;

    UrlPattern(UrlPattern const&);
    UrlPattern(UrlPattern&&) noexcept;
    UrlPattern& operator=(UrlPattern const&);
    UrlPattern& operator=(UrlPattern&&) noexcept;
    ~UrlPattern();

    // The implementation's own entry points (exec with match groups, for tests) live on the impl.
    UrlPatternImpl const& impl() const { return *m_impl; }

private:
    explicit UrlPattern(std::shared_ptr<UrlPatternImpl const> impl);
    std::shared_ptr<UrlPatternImpl const> m_impl;
};

} // namespace trellis::url::pattern
