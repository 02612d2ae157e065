#include <algorithm>

#include <framework/url/code_points.h>
#include <framework/url/host.h>
#include <framework/url/parser.h>
#include <framework/url/percent_encoding.h>
#include <framework/url/validation_error.h>

namespace trellis::url {

namespace {

bool includes_credentials(UrlRecord const& url) {
    return !url.username.empty() || !url.password.empty();
}

bool equals_ignoring_ascii_case(std::u32string_view text, std::u32string_view lower_case) {
    return std::ranges::equal(text, lower_case,
                              [](char32_t a, char32_t b) { return to_ascii_lowercase(a) == b; });
}

// URL Standard #single-dot-path-segment
bool is_single_dot_url_path_segment(std::u32string_view segment) {
    return segment == U"." || equals_ignoring_ascii_case(segment, U"%2e");
}

// URL Standard #double-dot-path-segment
bool is_double_dot_url_path_segment(std::u32string_view segment) {
    return segment == U".." || equals_ignoring_ascii_case(segment, U".%2e") ||
           equals_ignoring_ascii_case(segment, U"%2e.") || equals_ignoring_ascii_case(segment, U"%2e%2e");
}

// URL Standard #shorten-a-urls-path
Result<void> shorten(UrlRecord& url) {
    // 1. Assert: the path is a list.
    if (url.has_opaque_path())
        return Error{"An opaque path cannot be shortened"};
    // 2-3. A lone normalized drive letter of a file URL stays.
    auto& path = url.path_segments;
    if (url.scheme == "file" && path.size() == 1 &&
        is_normalized_windows_drive_letter(std::string_view(path[0])))
        return {};
    // 4. Otherwise the last segment goes.
    if (!path.empty())
        path.pop_back();
    return {};
}

Error state_override_failure(char const* what) {
    return Error{std::string("The value cannot be set: ") + what};
}

std::u32string_view trim_c0_control_or_space(std::u32string_view input) {
    while (!input.empty() && is_c0_control_or_space(input.front()))
        input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back()))
        input.remove_suffix(1);
    return input;
}

std::u32string without_ascii_tab_or_newline(std::u32string_view input) {
    std::u32string output;
    output.reserve(input.size());
    for (char32_t const c : input) {
        if (!is_ascii_tab_or_newline(c))
            output.push_back(c);
    }
    return output;
}

// The state machine of the basic URL parser (URL Standard #concept-basic-url-parser,
// step 9), over input whose tabs and newlines are already gone. It changes `url` in place; without a
// state override `url` is a new, empty record.
Result<void> run_state_machine(std::u32string_view input, UrlRecord const* base, UrlRecord& url,
                               std::optional<State> state_override) {
    // 4. Start in the override's state, or at the scheme.
    State state = state_override.value_or(State::SchemeStart);
    bool const has_state_override = state_override.has_value();

    // 6-8. An empty buffer, the three flags, and a pointer to the first code point.
    std::u32string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    auto const length = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t pointer = 0;

    // 9. Run the states until the pointer reaches the end.
    while (true) {
        char32_t const c = pointer < length ? input[pointer] : eof_code_point;
        auto const remaining = [&] {
            return c == eof_code_point ? std::u32string_view() : input.substr(pointer + 1);
        };
        // Whether the URL is special, as it stands (some states change the scheme first).
        auto const is_special = [&] { return is_special_scheme(url.scheme); };

        switch (state) {
        // URL Standard #scheme-start-state
        case State::SchemeStart:
            // 1. A letter begins the scheme.
            if (is_ascii_alpha(c)) {
                buffer.push_back(to_ascii_lowercase(c));
                state = State::Scheme;
            }
            // 2. Anything else means there is no scheme.
            else if (!has_state_override) {
                state = State::NoScheme;
                --pointer;
            }
            // 3. A scheme that must be set has to start with a letter.
            else {
                return state_override_failure("a scheme begins with a letter");
            }
            break;

        // URL Standard #scheme-state
        case State::Scheme:
            // 1. Scheme code points collect, lower-cased.
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(to_ascii_lowercase(c));
            }
            // 2. ":" ends the scheme.
            else if (c == ':') {
                std::string const scheme = utf8_encode(buffer);
                // 2.1. A scheme is set only where it keeps the URL the same kind.
                if (has_state_override) {
                    if (is_special() && !is_special_scheme(scheme))
                        return {};
                    if (!is_special() && is_special_scheme(scheme))
                        return {};
                    if ((includes_credentials(url) || url.port) && scheme == "file")
                        return {};
                    if (url.scheme == "file" && url.host && url.host->empty())
                        return {};
                }
                // 2.2. Set it.
                url.scheme = scheme;
                // 2.3. A setter stops here, dropping a port that is now the default.
                if (has_state_override) {
                    if (url.port == default_port(url.scheme))
                        url.port.reset();
                    return {};
                }
                // 2.4. Start afresh.
                buffer.clear();
                bool const url_is_special = is_special_scheme(url.scheme);
                // 2.5. "file" has states of its own.
                if (url.scheme == "file") {
                    state = State::File;
                }
                // 2.6. A special URL with a base of its own scheme may be relative to it.
                else if (url_is_special && base && base->scheme == url.scheme) {
                    // 2.6.1. Assert: the base, being special, has a list path.
                    if (base->has_opaque_path())
                        return Error{"A special base URL cannot have an opaque path"};
                    // 2.6.2.
                    state = State::SpecialRelativeOrAuthority;
                }
                // 2.7. Other special URLs have an authority.
                else if (url_is_special) {
                    state = State::SpecialAuthoritySlashes;
                }
                // 2.8. "/" after the scheme leads to a path or an authority.
                else if (remaining().starts_with(U'/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                }
                // 2.9. Anything else is an opaque path.
                else {
                    url.path_segments.clear();
                    url.opaque_path = std::string();
                    state = State::OpaquePath;
                }
            }
            // 3. Not a scheme after all: start over without one.
            else if (!has_state_override) {
                buffer.clear();
                state = State::NoScheme;
                pointer = -1;
            }
            // 4. A scheme that must be set has to end in ":".
            else {
                return state_override_failure("a scheme holds only letters, digits, \"+\", \"-\" and \".\"");
            }
            break;

        // URL Standard #no-scheme-state
        case State::NoScheme:
            // 1. Without a scheme there must be a base that is not opaque, or only a fragment.
            if (!base || (base->has_opaque_path() && c != '#')) {
                return failure(ValidationError::MissingSchemeNonRelativeUrl);
            }
            // 2. A fragment alone keeps an opaque base.
            else if (base->has_opaque_path() && c == '#') {
                url.scheme = base->scheme;
                url.path_segments = base->path_segments;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                url.fragment = std::string();
                state = State::Fragment;
            }
            // 3. Relative to a base that is not a file URL.
            else if (base->scheme != "file") {
                state = State::Relative;
                --pointer;
            }
            // 4. Relative to a file URL.
            else {
                state = State::File;
                --pointer;
            }
            break;

        // URL Standard #special-relative-or-authority-state
        case State::SpecialRelativeOrAuthority:
            // 1. "//" means an authority.
            if (c == '/' && remaining().starts_with(U'/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            }
            // 2. Otherwise the input is relative.
            else {
                state = State::Relative;
                --pointer;
            }
            break;

        // URL Standard #path-or-authority-state
        case State::PathOrAuthority:
            // 1. A second "/" means an authority.
            if (c == '/') {
                state = State::Authority;
            }
            // 2. Otherwise a path.
            else {
                state = State::Path;
                --pointer;
            }
            break;

        // URL Standard #relative-state
        case State::Relative:
            // 1. Assert: there is a base, and it is not a file URL.
            if (!base || base->scheme == "file")
                return Error{"The relative state needs a base URL that is not a file URL"};
            // 2. The scheme is the base's.
            url.scheme = base->scheme;
            // 3-4. A slash (or backslash, for special URLs) starts a path from the root or an authority.
            if (c == '/' || (is_special() && c == '\\')) {
                state = State::RelativeSlash;
            }
            // 5. Anything else keeps the base's authority and path.
            else {
                // 5.1. Copy everything up to the query.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path_segments = base->path_segments;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                // 5.2. A new query.
                if (c == '?') {
                    url.query = std::string();
                    state = State::Query;
                }
                // 5.3. A new fragment.
                else if (c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
                // 5.4. A path relative to the base's directory.
                else if (c != eof_code_point) {
                    url.query.reset();
                    TRY_VOID(shorten(url));
                    state = State::Path;
                    --pointer;
                }
            }
            break;

        // URL Standard #relative-slash-state
        case State::RelativeSlash:
            if (!base)
                return Error{"The relative slash state needs a base URL"};
            // 1. Special URLs take "\" as "/": a second one means an authority.
            if (is_special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            }
            // 2. Others only with "/".
            else if (c == '/') {
                state = State::Authority;
            }
            // 3. Otherwise a path from the root of the base's authority.
            else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::Path;
                --pointer;
            }
            break;

        // URL Standard #special-authority-slashes-state
        case State::SpecialAuthoritySlashes:
            // 1. Expect "//".
            if (c == '/' && remaining().starts_with(U'/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            }
            // 2. Do without it.
            else {
                state = State::SpecialAuthorityIgnoreSlashes;
                --pointer;
            }
            break;

        // URL Standard #special-authority-ignore-slashes-state
        case State::SpecialAuthorityIgnoreSlashes:
            // 1. The authority starts at the first code point that is no slash.
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
            }
            // 2. Further slashes are skipped.
            break;

        // URL Standard #authority-state
        case State::Authority:
            // 1. "@" ends the credentials.
            if (c == '@') {
                // 1.2. An earlier "@" belongs to them.
                if (at_sign_seen)
                    buffer.insert(0, U"%40");
                // 1.3.
                at_sign_seen = true;
                // 1.4. The first ":" divides username from password; all else is percent-encoded.
                for (char32_t const code_point : buffer) {
                    if (code_point == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_utf8_percent_encoded(password_token_seen ? url.password : url.username, code_point,
                                                PercentEncodeSet::Userinfo);
                }
                // 1.5.
                buffer.clear();
            }
            // 2. The end of the authority.
            else if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
                // 2.1. Credentials need a host after them.
                if (at_sign_seen && buffer.empty())
                    return failure(ValidationError::HostMissing);
                // 2.2. Read what followed the credentials again, as the host.
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            }
            // 3. Collect.
            else {
                buffer.push_back(c);
            }
            break;

        // URL Standard #host-state
        case State::Host:
        case State::Hostname:
            // 1. A file URL's host is set in the file host state.
            if (has_state_override && url.scheme == "file") {
                --pointer;
                state = State::FileHost;
            }
            // 2. ":" outside brackets ends the host and starts the port.
            else if (c == ':' && !inside_brackets) {
                // 2.1. A port needs a host.
                if (buffer.empty())
                    return failure(ValidationError::HostMissing);
                // 2.2. The hostname setter takes no port.
                if (state_override == State::Hostname)
                    return state_override_failure("a hostname has no port");
                // 2.3-2.5. Parse the host and go on to the port.
                url.host = TRY(parse_host(buffer, is_special() ? IsOpaque::No : IsOpaque::Yes));
                buffer.clear();
                state = State::Port;
            }
            // 3. The end of the host.
            else if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
                --pointer;
                // 3.1. Special URLs need a host.
                if (is_special() && buffer.empty())
                    return failure(ValidationError::HostMissing);
                // 3.2. A setter cannot take the host away from credentials or a port.
                if (has_state_override && buffer.empty() && (includes_credentials(url) || url.port))
                    return state_override_failure("a URL with credentials or a port needs a host");
                // 3.3-3.5. Parse the host and go on to the path.
                url.host = TRY(parse_host(buffer, is_special() ? IsOpaque::No : IsOpaque::Yes));
                buffer.clear();
                state = State::PathStart;
                // 3.6. A setter stops here.
                if (has_state_override)
                    return {};
            }
            // 4. Collect, tracking brackets so an IPv6 address's ":" stays in the host.
            else {
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                buffer.push_back(c);
            }
            break;

        // URL Standard #port-state
        case State::Port:
            // 1. Digits collect.
            if (is_ascii_digit(c)) {
                buffer.push_back(c);
            }
            // 2. The end of the port; a setter takes the digits before anything else.
            else if (c == eof_code_point || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\') ||
                     has_state_override) {
                // 2.1. Digits make the port.
                if (!buffer.empty()) {
                    // 2.1.1-2.1.2. It fits 16 bits; the value stops growing once it is too large.
                    std::uint32_t port = 0;
                    for (char32_t const digit : buffer)
                        port = std::min<std::uint32_t>(port * 10 + (digit - '0'), 0x10000);
                    if (port > 0xFFFF)
                        return failure(ValidationError::PortOutOfRange);
                    // 2.1.3. The scheme's default port is no port.
                    if (default_port(url.scheme) == port)
                        url.port.reset();
                    else
                        url.port = static_cast<std::uint16_t>(port);
                    // 2.1.4-2.1.5.
                    buffer.clear();
                    if (has_state_override)
                        return {};
                }
                // 2.2. A setter needs digits.
                if (has_state_override)
                    return state_override_failure("a port begins with a digit");
                // 2.3. Go on to the path.
                state = State::PathStart;
                --pointer;
            }
            // 3. Anything else is no port.
            else {
                return failure(ValidationError::PortInvalid);
            }
            break;

        // URL Standard #file-state
        case State::File:
            // 1-2. A file URL, with an empty host for now.
            url.scheme = "file";
            url.host = std::string();
            // 3. A slash leads on to a host or a path from the root.
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            }
            // 4. Relative to a file base.
            else if (base && base->scheme == "file") {
                // 4.1. Take the base's host, path and query.
                url.host = base->host;
                url.path_segments = base->path_segments;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                // 4.2. A new query.
                if (c == '?') {
                    url.query = std::string();
                    state = State::Query;
                }
                // 4.3. A new fragment.
                else if (c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
                // 4.4. A relative path.
                else if (c != eof_code_point) {
                    // 4.4.1.
                    url.query.reset();
                    // 4.4.2-4.4.3. From the base's directory, unless it starts with a drive letter.
                    if (!starts_with_a_windows_drive_letter(input.substr(pointer)))
                        TRY_VOID(shorten(url));
                    else
                        url.path_segments.clear();
                    // 4.4.4.
                    state = State::Path;
                    --pointer;
                }
            }
            // 5. Otherwise a path.
            else {
                state = State::Path;
                --pointer;
            }
            break;

        // URL Standard #file-slash-state
        case State::FileSlash:
            // 1. A second slash leads to a host.
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            }
            // 2. Otherwise a path from the root.
            else {
                // 2.1. Keep a file base's host, and its drive letter unless the input has one.
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!starts_with_a_windows_drive_letter(input.substr(pointer)) &&
                        !base->path_segments.empty() &&
                        is_normalized_windows_drive_letter(std::string_view(base->path_segments[0])))
                        url.path_segments.push_back(base->path_segments[0]);
                }
                // 2.2.
                state = State::Path;
                --pointer;
            }
            break;

        // URL Standard #file-host-state
        case State::FileHost:
            // 1. The end of the host.
            if (c == eof_code_point || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer;
                // 1.1. A drive letter is no host but the first path segment; it stays in the buffer.
                if (!has_state_override && is_windows_drive_letter(std::u32string_view(buffer))) {
                    state = State::Path;
                }
                // 1.2. No host is the empty host.
                else if (buffer.empty()) {
                    url.host = std::string();
                    if (has_state_override)
                        return {};
                    state = State::PathStart;
                }
                // 1.3. Parse the host; "localhost" is the empty host.
                else {
                    std::string host = TRY(parse_host(buffer, is_special() ? IsOpaque::No : IsOpaque::Yes));
                    if (host == "localhost")
                        host.clear();
                    url.host = std::move(host);
                    if (has_state_override)
                        return {};
                    buffer.clear();
                    state = State::PathStart;
                }
            }
            // 2. Collect.
            else {
                buffer.push_back(c);
            }
            break;

        // URL Standard #path-start-state
        case State::PathStart:
            // 1. Special URLs always have a path; a leading slash or backslash is its separator.
            if (is_special()) {
                state = State::Path;
                if (c != '/' && c != '\\')
                    --pointer;
            }
            // 2. A query right after the authority.
            else if (!has_state_override && c == '?') {
                url.query = std::string();
                state = State::Query;
            }
            // 3. A fragment right after the authority.
            else if (!has_state_override && c == '#') {
                url.fragment = std::string();
                state = State::Fragment;
            }
            // 4. A path.
            else if (c != eof_code_point) {
                state = State::Path;
                if (c != '/')
                    --pointer;
            }
            // 5. Setting an empty path on a URL without a host leaves one empty segment.
            else if (has_state_override && !url.host) {
                url.path_segments.emplace_back();
            }
            break;

        // URL Standard #path-state
        case State::Path: {
            bool const ends_segment = c == '/' || (is_special() && c == '\\');
            // 1. The end of a segment.
            if (c == eof_code_point || ends_segment || (!has_state_override && (c == '?' || c == '#'))) {
                // 1.2. ".." goes up, leaving an empty segment when it ends the path.
                if (is_double_dot_url_path_segment(buffer)) {
                    TRY_VOID(shorten(url));
                    if (!ends_segment)
                        url.path_segments.emplace_back();
                }
                // 1.3. "." at the end leaves an empty segment.
                else if (is_single_dot_url_path_segment(buffer) && !ends_segment) {
                    url.path_segments.emplace_back();
                }
                // 1.4. Any other segment is kept, a file URL's first drive letter normalised to ":".
                else if (!is_single_dot_url_path_segment(buffer)) {
                    if (url.scheme == "file" && url.path_segments.empty() &&
                        is_windows_drive_letter(std::u32string_view(buffer)))
                        buffer[1] = ':';
                    url.path_segments.push_back(utf8_encode(buffer));
                }
                // 1.5.
                buffer.clear();
                // 1.6. A query follows.
                if (c == '?') {
                    url.query = std::string();
                    state = State::Query;
                }
                // 1.7. A fragment follows.
                if (c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            }
            // 2. Collect, percent-encoded.
            else {
                std::string encoded;
                append_utf8_percent_encoded(encoded, c, PercentEncodeSet::Path);
                buffer.append(encoded.begin(), encoded.end());
            }
            break;
        }

        // URL Standard #cannot-be-a-base-url-path-state
        case State::OpaquePath:
            if (!url.opaque_path)
                return Error{"The opaque path state needs a URL with an opaque path"};
            // 1. A query follows.
            if (c == '?') {
                url.query = std::string();
                state = State::Query;
            }
            // 2. A fragment follows.
            else if (c == '#') {
                url.fragment = std::string();
                state = State::Fragment;
            }
            // 3. A space before a query or fragment is encoded, so it cannot end up trailing.
            else if (c == ' ') {
                auto const rest = remaining();
                if (rest.starts_with(U'?') || rest.starts_with(U'#'))
                    *url.opaque_path += "%20";
                else
                    url.opaque_path->push_back(' ');
            }
            // 4. Append, encoding C0 controls and non-ASCII.
            else if (c != eof_code_point) {
                append_utf8_percent_encoded(*url.opaque_path, c, PercentEncodeSet::C0Control);
            }
            break;

        // URL Standard #query-state
        case State::Query:
            // 1. Only UTF-8 is used here.
            // 2. At the end of the query, percent-encode what was collected.
            if ((!has_state_override && c == '#') || c == eof_code_point) {
                // 2.1. Special URLs also encode "'".
                auto const set = is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
                // 2.2. Append to the query.
                if (!url.query)
                    url.query = std::string();
                *url.query += utf8_percent_encode(buffer, set);
                // 2.3.
                buffer.clear();
                // 2.4. A fragment follows.
                if (c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            }
            // 3. Collect.
            else if (c != eof_code_point) {
                buffer.push_back(c);
            }
            break;

        // URL Standard #fragment-state
        case State::Fragment:
            // 1. Append, percent-encoded.
            if (c != eof_code_point) {
                if (!url.fragment)
                    url.fragment = std::string();
                append_utf8_percent_encoded(*url.fragment, c, PercentEncodeSet::Fragment);
            }
            break;
        }

        if (pointer >= length)
            break;
        ++pointer;
    }
    return {};
}

} // namespace

Result<UrlRecord> basic_parse(std::string_view input, UrlRecord const* base) {
    // 1. A new URL; leading and trailing C0 controls and spaces do not count.
    UrlRecord url;
    std::u32string const code_points = utf8_decode_without_bom(input);
    // 2-3. Nor do tabs and newlines anywhere.
    std::u32string const cleaned = without_ascii_tab_or_newline(trim_c0_control_or_space(code_points));
    // 4-9.
    TRY_VOID(run_state_machine(cleaned, base, url, std::nullopt));
    // 10.
    return url;
}

Result<void> basic_parse_with_override(std::string_view input, UrlRecord& url, State state_override) {
    // 2-3. Tabs and newlines do not count.
    std::u32string const cleaned = without_ascii_tab_or_newline(utf8_decode_without_bom(input));
    // NOTE: the machine works on a copy, so that a failure leaves the caller's URL as it was.
    UrlRecord changed = url;
    TRY_VOID(run_state_machine(cleaned, nullptr, changed, state_override));
    url = std::move(changed);
    return {};
}

// URL Standard #set-the-username
void set_the_username(UrlRecord& url, std::string_view username) {
    url.username = utf8_percent_encode(username, PercentEncodeSet::Userinfo);
}

// URL Standard #set-the-password
void set_the_password(UrlRecord& url, std::string_view password) {
    url.password = utf8_percent_encode(password, PercentEncodeSet::Userinfo);
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    return parse_host(utf8_decode_without_bom(input), is_opaque ? IsOpaque::Yes : IsOpaque::No);
}

} // namespace trellis::url
