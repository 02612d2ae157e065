#include <algorithm>
#include <charconv>

#include <framework/url/parser.h>
#include <framework/url/pattern/canonicalization.h>
#include <framework/url/pattern/constructor_string_parser.h>
#include <framework/url/pattern/init_processing.h>
#include <framework/url/pattern/url_pattern.h>
#include <framework/url/pattern/url_pattern_impl.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
    // 1-2. Two code points: only the first two are looked at, and none of them may be a multi-byte one.
    if (input.size() < 2)
        return false;
    // 3-6. "[", or "[" behind "{" or "\".
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

EncodingCallback hostname_encoding_callback(std::string_view input) {
    return hostname_pattern_is_an_ipv6_address(input) ? canonicalize_an_ipv6_hostname
                                                      : canonicalize_a_hostname;
}

// The hostname component of URL Pattern Standard #url-pattern-create.
// NOTE: The callback is chosen by how the pattern string is written, so "\[" or "{[}" is read as the
// start of an IPv6 address and compiles, while the "[" it normalises to is too short for one and is no
// hostname either. The normalised string decides instead, so that it compiles again to the same component
// and a lone "[" is refused however it is written.
Result<Component> compile_a_hostname(std::string_view input) {
    auto hostname = TRY(Component::compile(input, hostname_encoding_callback(input), hostname_options));
    auto const& normalised = hostname.pattern_string();
    if (hostname_pattern_is_an_ipv6_address(normalised) == hostname_pattern_is_an_ipv6_address(input))
        return hostname;
    return Component::compile(normalised, hostname_encoding_callback(normalised), hostname_options);
}

// The components of a parsed address as the pattern's components see them. The path and port are
// written out into the caller's strings; the rest are views into the address.
PerComponent<std::string_view> component_inputs(Url const& url, std::string& path, std::string& port) {
    path = url.path();
    port = url.port() ? std::to_string(*url.port()) : std::string();
    return {url.scheme(), url.username(), url.password(),           url.host().value_or(""),
            port,         path,           url.query().value_or(""), url.fragment().value_or("")};
}

// The components of a dictionary of an address, canonical; nothing when one of them is no valid component.
std::optional<Init> processed_input(Init const& input) {
    auto apply_result = process_a_urlpatterninit(input, InitType::Url, std::string());
    if (!apply_result)
        return std::nullopt;
    return std::move(apply_result.value());
}

PerComponent<std::string_view> component_inputs(Init const& processed) {
    return {*processed.protocol, *processed.username, *processed.password, *processed.hostname,
            *processed.port,     *processed.pathname, *processed.search,   *processed.hash};
}

// The address a string stands for, against an optional base; nothing when either does not parse.
std::optional<Url> parse_address(std::string_view input, std::optional<std::string_view> base_url_string) {
    std::optional<Url> base_url;
    if (base_url_string) {
        auto parsed_base = Url::parse(*base_url_string);
        if (!parsed_base)
            return std::nullopt;
        base_url = std::move(parsed_base.value());
    }
    auto url = Url::parse(input, base_url ? &*base_url : nullptr);
    if (!url)
        return std::nullopt;
    return std::move(url.value());
}

} // namespace

Result<UrlPatternImpl> UrlPatternImpl::create(std::string_view input,
                                              std::optional<std::string_view> base_url, Options options) {
    // 1-2.
    auto init = TRY(parse_a_constructor_string(input));
    // 2.2. Without a protocol the string is relative, and only a base URL can complete it.
    if (!base_url && !init.protocol)
        return Error{"Relative constructor string \"" + std::string(input) + "\" needs a base URL"};
    // 2.3.
    if (base_url)
        init.base_url = std::string(*base_url);
    return create(init, options);
}

Result<UrlPatternImpl> UrlPatternImpl::create(Init const& init, Options options) {
    // 4.
    auto processed_init = TRY(process_a_urlpatterninit(init, InitType::Pattern, std::nullopt));

    // 5. Whatever is left open matches anything.
    for (auto* component : {&processed_init.protocol, &processed_init.username, &processed_init.password,
                            &processed_init.hostname, &processed_init.port, &processed_init.pathname,
                            &processed_init.search, &processed_init.hash}) {
        if (!*component)
            *component = "*";
    }

    // 6. A special scheme's default port is written as no port, as a parsed address has it.
    if (is_special_scheme(*processed_init.protocol)) {
        auto const port = default_port(*processed_init.protocol);
        if (port && *processed_init.port == std::to_string(*port))
            processed_init.port = std::string();
    }

    // 7-13.
    auto protocol =
        TRY(Component::compile(*processed_init.protocol, canonicalize_a_protocol, default_options));
    auto username =
        TRY(Component::compile(*processed_init.username, canonicalize_a_username, default_options));
    auto password =
        TRY(Component::compile(*processed_init.password, canonicalize_a_password, default_options));
    auto hostname = TRY(compile_a_hostname(*processed_init.hostname));
    auto port =
        TRY(Component::compile(*processed_init.port, canonicalize_a_port_without_protocol, default_options));

    // 14-16. A protocol that could be special has a hierarchical path, with "/" as delimiter and prefix.
    auto compile_options = default_options;
    compile_options.ignore_case = options.ignore_case;
    auto const special = protocol_component_matches_a_special_scheme(protocol);
    auto path_compile_options = special ? pathname_options : compile_options;
    path_compile_options.ignore_case = options.ignore_case;
    auto pathname = TRY(Component::compile(
        *processed_init.pathname, special ? canonicalize_a_pathname : canonicalize_an_opaque_pathname,
        path_compile_options));

    // 17-18.
    auto search = TRY(Component::compile(*processed_init.search, canonicalize_a_search, compile_options));
    auto hash = TRY(Component::compile(*processed_init.hash, canonicalize_a_hash, compile_options));

    // 19.
    return UrlPatternImpl({std::move(protocol), std::move(username), std::move(password), std::move(hostname),
                           std::move(port), std::move(pathname), std::move(search), std::move(hash)});
}

std::optional<MatchResult> UrlPatternImpl::exec(Init const& input) const {
    auto const processed = processed_input(input);
    if (!processed)
        return std::nullopt;
    return exec(component_inputs(*processed));
}

std::optional<MatchResult> UrlPatternImpl::exec(std::string_view input,
                                                std::optional<std::string_view> base_url) const {
    auto url = parse_address(input, base_url);
    if (!url)
        return std::nullopt;
    return exec(*url);
}

std::optional<MatchResult> UrlPatternImpl::exec(Url const& url) const {
    std::string path;
    std::string port;
    return exec(component_inputs(url, path, port));
}

bool UrlPatternImpl::test(Init const& input) const {
    auto const processed = processed_input(input);
    return processed && test(component_inputs(*processed));
}

bool UrlPatternImpl::test(std::string_view input, std::optional<std::string_view> base_url) const {
    auto url = parse_address(input, base_url);
    return url && test(*url);
}

// The answer of test(component_inputs(url, ...)) without reading what a lone "*" would match. A parsed
// address holds no line terminator (the parser drops tabs and newlines and percent-encodes other controls),
// so such a component matches whatever the address holds; the path and port in particular are written out
// only for a component that is not one.
bool UrlPatternImpl::test(Url const& url) const {
    auto const fits = [&](ComponentName name, auto const& input) {
        auto const& pattern = component(name);
        return pattern.matches_any_line() || pattern.test(input());
    };
    char digits[8];
    return fits(ComponentName::Protocol, [&] { return url.scheme(); }) &&
           fits(ComponentName::Username, [&] { return url.username(); }) &&
           fits(ComponentName::Password, [&] { return url.password(); }) &&
           fits(ComponentName::Hostname, [&] { return url.host().value_or(""); }) &&
           fits(ComponentName::Port,
                [&] {
                    auto const end =
                        url.port() ? std::to_chars(digits, digits + sizeof digits, *url.port()).ptr : digits;
                    return std::string_view(digits, end);
                }) &&
           fits(ComponentName::Pathname, [&] { return url.path(); }) &&
           fits(ComponentName::Search, [&] { return url.query().value_or(""); }) &&
           fits(ComponentName::Hash, [&] { return url.fragment().value_or(""); });
}

// The steps of URL Pattern Standard #url-pattern-match from the regular expressions on.
std::optional<MatchResult> UrlPatternImpl::exec(PerComponent<std::string_view> const& inputs) const {
    // The match fails with the first component that does not match.
    MatchResult result;
    for (std::size_t index = 0; index < component_count; ++index) {
        auto exec_result = m_components[index].exec(inputs[index]);
        if (!exec_result)
            return std::nullopt;
        result[index] = m_components[index].create_a_component_match_result(inputs[index], *exec_result);
    }
    return result;
}

bool UrlPatternImpl::test(PerComponent<std::string_view> const& inputs) const {
    for (std::size_t index = 0; index < component_count; ++index) {
        if (!m_components[index].test(inputs[index]))
            return false;
    }
    return true;
}

bool UrlPatternImpl::has_regexp_groups() const {
    return std::any_of(m_components.begin(), m_components.end(),
                       [](Component const& component) { return component.has_regexp_groups(); });
}

UrlPattern::UrlPattern(std::shared_ptr<UrlPatternImpl const> impl) : m_impl(std::move(impl)) {}
UrlPattern::UrlPattern(UrlPattern const&) = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern const&) = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      Options options) {
    auto impl = TRY(UrlPatternImpl::create(input, base_url, options));
    return UrlPattern(std::make_shared<UrlPatternImpl const>(std::move(impl)));
}

Result<UrlPattern> UrlPattern::create(Init const& init, Options options) {
    auto impl = TRY(UrlPatternImpl::create(init, options));
    return UrlPattern(std::make_shared<UrlPatternImpl const>(std::move(impl)));
}

Result<Init> UrlPattern::parse_constructor_string(std::string_view input) {
    return parse_a_constructor_string(input);
}

bool UrlPattern::test(Url const& url) const {
    return m_impl->test(url);
}

std::string const& UrlPattern::protocol() const {
    return m_impl->component(ComponentName::Protocol).pattern_string();
}
std::string const& UrlPattern::username() const {
    return m_impl->component(ComponentName::Username).pattern_string();
}
std::string const& UrlPattern::password() const {
    return m_impl->component(ComponentName::Password).pattern_string();
}
std::string const& UrlPattern::hostname() const {
    return m_impl->component(ComponentName::Hostname).pattern_string();
}
std::string const& UrlPattern::port() const {
    return m_impl->component(ComponentName::Port).pattern_string();
}
std::string const& UrlPattern::pathname() const {
    return m_impl->component(ComponentName::Pathname).pattern_string();
}
std::string const& UrlPattern::search() const {
    return m_impl->component(ComponentName::Search).pattern_string();
}
std::string const& UrlPattern::hash() const {
    return m_impl->component(ComponentName::Hash).pattern_string();
}

} // namespace trellis::url::pattern
