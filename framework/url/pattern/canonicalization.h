#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <framework/core/result.h>

// The encoding callbacks: each runs the URL parser on a piece of a component, so fixed text in a pattern
// is written the way the URL parser writes that component of an address.
namespace trellis::url::pattern {

// URL Pattern Standard #canonicalize-a-protocol
Result<std::string> canonicalize_a_protocol(std::string_view value);

// URL Pattern Standard #canonicalize-a-username
Result<std::string> canonicalize_a_username(std::string_view value);

// URL Pattern Standard #canonicalize-a-password
Result<std::string> canonicalize_a_password(std::string_view value);

// URL Pattern Standard #canonicalize-a-hostname
Result<std::string> canonicalize_a_hostname(std::string_view value);

// URL Pattern Standard #canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value);

// URL Pattern Standard #canonicalize-a-port
Result<std::string> canonicalize_a_port(std::string_view port_value,
                                        std::optional<std::string_view> protocol_value = std::nullopt);

// The port callback as an encoding callback, which gives no protocol.
Result<std::string> canonicalize_a_port_without_protocol(std::string_view port_value);

// URL Pattern Standard #canonicalize-a-pathname
Result<std::string> canonicalize_a_pathname(std::string_view value);

// URL Pattern Standard #canonicalize-an-opaque-pathname
Result<std::string> canonicalize_an_opaque_pathname(std::string_view value);

// URL Pattern Standard #canonicalize-a-search
Result<std::string> canonicalize_a_search(std::string_view value);

// URL Pattern Standard #canonicalize-a-hash
Result<std::string> canonicalize_a_hash(std::string_view value);

} // namespace trellis::url::pattern
