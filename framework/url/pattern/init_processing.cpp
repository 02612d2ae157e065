#include <framework/url/parser.h>
#include <framework/url/pattern/canonicalization.h>
#include <framework/url/pattern/init_processing.h>
#include <framework/url/pattern/pattern_parser.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #process-a-base-url-string
std::string process_a_base_url_string(std::string_view input, InitType type) {
    // A base's text is literal in a pattern.
    if (type != InitType::Pattern)
        return std::string(input);
    return escape_a_pattern_string(input);
}

// URL Pattern Standard #is-an-absolute-pathname
bool is_an_absolute_pathname(std::string_view input, InitType type) {
    // 1-2.
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    // 3-4.
    if (type == InitType::Url)
        return false;
    if (input.size() < 2)
        return false;
    // 5-6. An escaped or grouped "/" starts a pattern's path just the same.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_leading(std::string_view value, char c) {
    if (!value.empty() && value.front() == c)
        value.remove_prefix(1);
    return std::string(value);
}

// URL Pattern Standard #process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
    if (!value.empty() && value.back() == ':')
        value.remove_suffix(1);
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize_a_protocol(value);
}

// URL Pattern Standard #process-username-for-init, #process-password-for-init,
// #process-hostname-for-init: for a pattern, as given; for an address, canonical.
Result<std::string> process_for_init(std::string const& value, InitType type, EncodingCallback canonicalize) {
    if (type == InitType::Pattern)
        return value;
    return canonicalize(value);
}

// URL Pattern Standard #process-port-for-init
Result<std::string> process_port_for_init(std::string const& port_value, std::string_view protocol_value,
                                          InitType type) {
    if (type == InitType::Pattern)
        return port_value;
    return canonicalize_a_port(port_value, protocol_value);
}

// URL Pattern Standard #process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string const& pathname_value,
                                              std::string_view protocol_value, InitType type) {
    if (type == InitType::Pattern)
        return pathname_value;
    // No protocol is taken for a special one, as the most common kind of address.
    if (protocol_value.empty() || is_special_scheme(protocol_value))
        return canonicalize_a_pathname(pathname_value);
    return canonicalize_an_opaque_pathname(pathname_value);
}

// URL Pattern Standard #process-search-for-init
Result<std::string> process_search_for_init(std::string const& value, InitType type) {
    auto stripped_value = strip_leading(value, '?');
    if (type == InitType::Pattern)
        return stripped_value;
    return canonicalize_a_search(stripped_value);
}

// URL Pattern Standard #process-hash-for-init
Result<std::string> process_hash_for_init(std::string const& value, InitType type) {
    auto stripped_value = strip_leading(value, '#');
    if (type == InitType::Pattern)
        return stripped_value;
    return canonicalize_a_hash(stripped_value);
}

// Takes the components that `init` leaves to its base URL from that URL; steps 11.3-11.10.
void inherit_from_base_url(Init const& init, InitType type, UrlRecord const& base_url, Init& result) {
    // A component is inherited only while `init` gives no component at least as specific.
    auto const has_protocol = init.protocol.has_value();
    auto const has_hostname = init.hostname.has_value();
    auto const has_port = init.port.has_value();
    auto const has_pathname = init.pathname.has_value();
    auto const has_search = init.search.has_value();

    // 11.3.
    if (!has_protocol)
        result.protocol = process_a_base_url_string(base_url.scheme, type);
    // 11.4-11.5. A pattern never inherits the user name and password.
    if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username)
        result.username = process_a_base_url_string(base_url.username, type);
    if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username &&
        !init.password)
        result.password = process_a_base_url_string(base_url.password, type);
    // 11.6.
    if (!has_protocol && !has_hostname)
        result.hostname = process_a_base_url_string(base_url.host.value_or(""), type);
    // 11.7.
    if (!has_protocol && !has_hostname && !has_port)
        result.port = base_url.port ? std::to_string(*base_url.port) : std::string();
    // 11.8.
    if (!has_protocol && !has_hostname && !has_port && !has_pathname)
        result.pathname = process_a_base_url_string(serialize_path(base_url), type);
    // 11.9.
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search)
        result.search = process_a_base_url_string(base_url.query.value_or(""), type);
    // 11.10.
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash)
        result.hash = process_a_base_url_string(base_url.fragment.value_or(""), type);
}

} // namespace

Result<Init> process_a_urlpatterninit(Init const& init, InitType type,
                                      std::optional<std::string> const& initial) {
    // 1-9.
    Init result{initial, initial, initial, initial, initial, initial, initial, initial, std::nullopt};

    // 10-11.
    std::optional<UrlRecord> base_url;
    if (init.base_url) {
        auto parsed = basic_parse(*init.base_url);
        if (!parsed)
            return Error{"Invalid base URL \"" + *init.base_url + "\": " + parsed.error().message};
        base_url = std::move(parsed.value());
        inherit_from_base_url(init, type, *base_url, result);
    }

    // 12-15.
    if (init.protocol)
        result.protocol = TRY(process_protocol_for_init(*init.protocol, type));
    if (init.username)
        result.username = TRY(process_for_init(*init.username, type, canonicalize_a_username));
    if (init.password)
        result.password = TRY(process_for_init(*init.password, type, canonicalize_a_password));
    if (init.hostname)
        result.hostname = TRY(process_for_init(*init.hostname, type, canonicalize_a_hostname));

    // 16-17.
    auto const result_protocol_string = result.protocol.value_or("");
    if (init.port)
        result.port = TRY(process_port_for_init(*init.port, result_protocol_string, type));

    // 18. A relative path is resolved against the base URL's path, up to its last "/".
    if (init.pathname) {
        result.pathname = *init.pathname;
        if (base_url && !base_url->has_opaque_path() && !is_an_absolute_pathname(*result.pathname, type)) {
            auto const base_url_path = process_a_base_url_string(serialize_path(*base_url), type);
            auto const slash_index = base_url_path.rfind('/');
            if (slash_index != std::string::npos)
                result.pathname = base_url_path.substr(0, slash_index + 1) + *result.pathname;
        }
        result.pathname = TRY(process_pathname_for_init(*result.pathname, result_protocol_string, type));
    }

    // 19-20.
    if (init.search)
        result.search = TRY(process_search_for_init(*init.search, type));
    if (init.hash)
        result.hash = TRY(process_hash_for_init(*init.hash, type));

    // 21.
    return result;
}

} // namespace trellis::url::pattern
