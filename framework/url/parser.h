#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <framework/core/result.h>
#include <framework/url/url.h>

namespace trellis::url {

// The states of the basic URL parser, named as the standard names them.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// The basic URL parser without a state override.
Result<UrlRecord> basic_parse(std::string_view input, UrlRecord const* base = nullptr);

// The basic URL parser with a state override, which changes `url` in place. Failure is an error, and
// leaves `url` as it was; the standard's early "return" without failure is success.
Result<void> basic_parse_with_override(std::string_view input, UrlRecord& url, State state_override);

enum class ExcludeFragment { No, Yes };

// The URL serialiser.
std::string serialize(UrlRecord const& url, ExcludeFragment exclude_fragment = ExcludeFragment::No);

// The path serialiser: the opaque path, or "/" before each segment.
std::string serialize_path(UrlRecord const& url);

// The URL Standard's "set the username" and "set the password": the value, percent-encoded with the
// userinfo percent-encode set, replaces the URL's username or password.
void set_the_username(UrlRecord& url, std::string_view username);
void set_the_password(UrlRecord& url, std::string_view password);

// The scheme's default port for special schemes ("http" gives 80, "file" and others nothing).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// The host parser: a serialised host, or failure. `is_opaque` is "not special".
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// domain to ASCII; the host parser calls it with beStrict false. UTS 46 processing, with the mapping
// table of libidn2.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

} // namespace trellis::url
