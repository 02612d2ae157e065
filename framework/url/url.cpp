#include <framework/url/parser.h>
#include <framework/url/url.h>

namespace trellis::url {

Result<Url> Url::parse(std::string_view input, Url const* base) {
    return Url(TRY(basic_parse(input, base ? &base->record() : nullptr)));
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
    auto base_url = parse(base);
    if (!base_url)
        return Error{"Invalid base URL: " + base_url.error().message};
    return parse(input, &base_url.value());
}

Url::Url(UrlRecord record) : m_record(std::move(record)), m_href(serialize(m_record)) {}

std::optional<std::string_view> Url::host() const {
    if (!m_record.host)
        return std::nullopt;
    return std::string_view(*m_record.host);
}

std::string Url::path() const {
    return serialize_path(m_record);
}

std::optional<std::string_view> Url::query() const {
    if (!m_record.query)
        return std::nullopt;
    return std::string_view(*m_record.query);
}

std::optional<std::string_view> Url::fragment() const {
    if (!m_record.fragment)
        return std::nullopt;
    return std::string_view(*m_record.fragment);
}

// URL Standard #concept-url-origin, serialised
// (HTML Standard multipage/browsers.html#ascii-serialisation-of-an-origin).
std::string Url::origin() const {
    std::string_view const scheme = m_record.scheme;
    // A blob URL has the origin of the http, https or file URL its path holds. With no blob URL store
    // here, no blob URL entry is ever found first.
    if (scheme == "blob") {
        auto const path_url = Url::parse(path());
        if (!path_url)
            return "null";
        std::string_view const inner_scheme = path_url->scheme();
        if (inner_scheme == "http" || inner_scheme == "https" || inner_scheme == "file")
            return path_url->origin();
        return "null";
    }
    // The network schemes have a tuple origin: scheme, host and port.
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        std::string output = m_record.scheme + "://" + m_record.host.value_or(std::string());
        if (m_record.port)
            output += ":" + std::to_string(*m_record.port);
        return output;
    }
    // NOTE: the standard leaves the origin of file URLs to the implementation and suggests an opaque
    // one when in doubt; every other scheme has an opaque origin too.
    return "null";
}

std::string Url::protocol() const {
    return m_record.scheme + ":";
}

std::string Url::host_and_port() const {
    if (!m_record.host)
        return std::string();
    if (!m_record.port)
        return *m_record.host;
    return *m_record.host + ":" + std::to_string(*m_record.port);
}

std::string Url::hostname() const {
    return m_record.host.value_or(std::string());
}

std::string Url::port_text() const {
    return m_record.port ? std::to_string(*m_record.port) : std::string();
}

std::string Url::pathname() const {
    return serialize_path(m_record);
}

std::string Url::search() const {
    if (!m_record.query || m_record.query->empty())
        return std::string();
    return "?" + *m_record.query;
}

std::string Url::hash() const {
    if (!m_record.fragment || m_record.fragment->empty())
        return std::string();
    return "#" + *m_record.fragment;
}

} // namespace trellis::url
