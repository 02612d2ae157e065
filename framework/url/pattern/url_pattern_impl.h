#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <framework/core/result.h>
#include <framework/url/pattern/component.h>
#include <framework/url/pattern/url_pattern.h>
#include <framework/url/url.h>

namespace trellis::url::pattern {

// The eight components, in the standard's order.
enum class ComponentName : std::size_t {
    Protocol,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash
};

inline constexpr std::size_t component_count = 8;
inline constexpr std::array<std::string_view, component_count> component_names = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

template <typename T>
using PerComponent = std::array<T, component_count>;

// URL Pattern Standard #dictdef-urlpatternresult, without the echo of the inputs.
using MatchResult = PerComponent<ComponentResult>;

// URL Pattern Standard #url-pattern
class UrlPatternImpl {
public:
    // URL Pattern Standard #url-pattern-create
    static Result<UrlPatternImpl> create(Init const& init, Options options);
    static Result<UrlPatternImpl> create(std::string_view input, std::optional<std::string_view> base_url,
                                         Options options);

    // URL Pattern Standard #url-pattern-match, for each kind of input. A dictionary is an
    // address in pieces; the standard rejects a base URL beside one, and so does this interface, by having
    // no such parameter. Nothing means no match.
    std::optional<MatchResult> exec(Init const& input) const;
    std::optional<MatchResult> exec(std::string_view input, std::optional<std::string_view> base_url) const;
    std::optional<MatchResult> exec(Url const& url) const;

    // The same answers without the groups, from matchers that stay fast on long input.
    bool test(Init const& input) const;
    bool test(std::string_view input, std::optional<std::string_view> base_url) const;
    bool test(Url const& url) const;

    Component const& component(ComponentName name) const {
        return m_components[static_cast<std::size_t>(name)];
    }

    // URL Pattern Standard #url-pattern-has-regexp-groups
    bool has_regexp_groups() const;

private:
    explicit UrlPatternImpl(PerComponent<Component> components) : m_components(std::move(components)) {}

    std::optional<MatchResult> exec(PerComponent<std::string_view> const& inputs) const;
    bool test(PerComponent<std::string_view> const& inputs) const;

    PerComponent<Component> m_components;
};

} // namespace trellis::url::pattern
