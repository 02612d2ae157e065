#include <framework/url/parser.h>

namespace trellis::url {

// URL Standard #concept-url-serializer
std::string serialize(UrlRecord const& url, ExcludeFragment exclude_fragment) {
    // 1. The scheme and ":".
    std::string output = url.scheme + ":";

    // 2. The authority, when there is a host.
    if (url.host) {
        // 2.1.
        output += "//";
        // 2.2. Credentials, the password only when there is one.
        if (!url.username.empty() || !url.password.empty()) {
            output += url.username;
            if (!url.password.empty())
                output += ":" + url.password;
            output += "@";
        }
        // 2.3. The host (already serialised in the record).
        output += *url.host;
        // 2.4. The port.
        if (url.port)
            output += ":" + std::to_string(*url.port);
    }

    // 3. Without a host, a path starting with an empty segment would read as an authority; "/." keeps it
    //    a path.
    if (!url.host && !url.has_opaque_path() && url.path_segments.size() > 1 && url.path_segments[0].empty())
        output += "/.";

    // 4. The path.
    output += serialize_path(url);

    // 5. The query.
    if (url.query)
        output += "?" + *url.query;

    // 6. The fragment, unless excluded.
    if (exclude_fragment == ExcludeFragment::No && url.fragment)
        output += "#" + *url.fragment;

    // 7.
    return output;
}

// URL Standard #url-path-serializer
std::string serialize_path(UrlRecord const& url) {
    // 1. An opaque path as it is.
    if (url.has_opaque_path())
        return *url.opaque_path;
    // 2-4. Otherwise "/" before each segment.
    std::string output;
    for (auto const& segment : url.path_segments)
        output += "/" + segment;
    return output;
}

// URL Standard #default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "ftp")
        return 21;
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

// URL Standard #special-scheme
bool is_special_scheme(std::string_view scheme) {
    return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
           scheme == "wss";
}

} // namespace trellis::url
