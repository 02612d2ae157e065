#include <framework/url/code_points.h>
#include <framework/url/parser.h>
#include <framework/url/pattern/canonicalization.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #create-a-dummy-url
Result<UrlRecord> create_a_dummy_url() {
    return basic_parse("https://dummy.invalid/");
}

Error invalid(std::string_view component, std::string_view value, Error const& cause) {
    return Error{"Invalid " + std::string(component) + " \"" + std::string(value) +
                 "\" in pattern: " + cause.message};
}

} // namespace

Result<std::string> canonicalize_a_protocol(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-3. The scheme parses as it would at the start of an address, not as the protocol setter takes it.
    auto parse_result = basic_parse(std::string(value) + "://dummy.invalid/");
    if (!parse_result)
        return invalid("protocol", value, parse_result.error());
    // 4.
    return std::move(parse_result.value().scheme);
}

Result<std::string> canonicalize_a_username(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-4.
    auto dummy_url = TRY(create_a_dummy_url());
    set_the_username(dummy_url, value);
    return std::move(dummy_url.username);
}

Result<std::string> canonicalize_a_password(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-4.
    auto dummy_url = TRY(create_a_dummy_url());
    set_the_password(dummy_url, value);
    return std::move(dummy_url.password);
}

Result<std::string> canonicalize_a_hostname(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-4.
    auto dummy_url = TRY(create_a_dummy_url());
    auto parse_result = basic_parse_with_override(value, dummy_url, State::Hostname);
    if (!parse_result)
        return invalid("hostname", value, parse_result.error());
    // 5.
    return dummy_url.host.value_or(std::string());
}

Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value) {
    // 1-2. Only what an IPv6 address is written with, in lower case.
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':')
            return Error{"Invalid IPv6 hostname \"" + std::string(value) + "\" in pattern"};
        result.push_back(static_cast<char>(to_ascii_lowercase(static_cast<unsigned char>(c))));
    }
    // 3.
    return result;
}

Result<std::string> canonicalize_a_port(std::string_view port_value,
                                        std::optional<std::string_view> protocol_value) {
    // 1.
    if (port_value.empty())
        return std::string();
    // 2-4. The scheme lets the parser drop its default port; without one no port is a default.
    auto dummy_url = TRY(create_a_dummy_url());
    dummy_url.scheme = std::string(protocol_value.value_or(""));
    // 5-6.
    auto parse_result = basic_parse_with_override(port_value, dummy_url, State::Port);
    if (!parse_result)
        return invalid("port", port_value, parse_result.error());
    // 7.
    return dummy_url.port ? std::to_string(*dummy_url.port) : std::string();
}

Result<std::string> canonicalize_a_port_without_protocol(std::string_view port_value) {
    return canonicalize_a_port(port_value);
}

Result<std::string> canonicalize_a_pathname(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-4. A piece of a path may not begin with "/": "/-" in front keeps the parser from adding its own
    // "/" and from reading a leading "." as a dot segment, and comes off again below.
    auto const leading_slash = value.front() == '/';
    std::string modified_value = leading_slash ? "" : "/-";
    modified_value += value;
    // 5-7.
    auto dummy_url = TRY(create_a_dummy_url());
    dummy_url.path_segments.clear();
    auto parse_result = basic_parse_with_override(modified_value, dummy_url, State::PathStart);
    if (!parse_result)
        return invalid("pathname", value, parse_result.error());
    // 8-9.
    auto result = serialize_path(dummy_url);
    if (!leading_slash)
        result.erase(0, 2);
    // 10.
    return result;
}

Result<std::string> canonicalize_an_opaque_pathname(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-5.
    auto dummy_url = TRY(create_a_dummy_url());
    dummy_url.path_segments.clear();
    dummy_url.opaque_path = std::string();
    auto parse_result = basic_parse_with_override(value, dummy_url, State::OpaquePath);
    if (!parse_result)
        return invalid("opaque pathname", value, parse_result.error());
    // 6.
    return serialize_path(dummy_url);
}

Result<std::string> canonicalize_a_search(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-5.
    auto dummy_url = TRY(create_a_dummy_url());
    dummy_url.query = std::string();
    auto parse_result = basic_parse_with_override(value, dummy_url, State::Query);
    if (!parse_result)
        return invalid("search", value, parse_result.error());
    // 6.
    return dummy_url.query.value_or(std::string());
}

Result<std::string> canonicalize_a_hash(std::string_view value) {
    // 1.
    if (value.empty())
        return std::string();
    // 2-5.
    auto dummy_url = TRY(create_a_dummy_url());
    dummy_url.fragment = std::string();
    auto parse_result = basic_parse_with_override(value, dummy_url, State::Fragment);
    if (!parse_result)
        return invalid("hash", value, parse_result.error());
    // 6.
    return dummy_url.fragment.value_or(std::string());
}

} // namespace trellis::url::pattern
