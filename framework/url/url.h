#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::url {

// A URL record as the WHATWG URL Standard defines it, with its host already serialised.
struct UrlRecord {
    std::string scheme;                // lower case, without the ":"
    std::string username;              // percent-encoded
    std::string password;              // percent-encoded
    std::optional<std::string> host;   // serialised host ("example.com", "1.2.3.4", "[::1]", ""), or null
    std::optional<std::uint16_t> port; // null when absent or the scheme's default
    std::vector<std::string> path_segments; // the path when it is a list
    std::optional<std::string> opaque_path; // the path when it is opaque ("mailto:x" gives "x")
    std::optional<std::string> query;       // without the "?", or null
    std::optional<std::string> fragment;    // without the "#", or null

    bool has_opaque_path() const { return opaque_path.has_value(); }
    bool operator==(UrlRecord const&) const = default;
};

// A parsed absolute address. Accessors give the serialised components.
class Url {
public:
    // The basic URL parser with an optional base; a failure names why.
    static Result<Url> parse(std::string_view input, Url const* base = nullptr);
    static Result<Url> parse(std::string_view input, std::string_view base);

    explicit Url(UrlRecord record);

    std::string const& href() const { return m_href; }
    std::string_view scheme() const { return m_record.scheme; } // "https"
    std::string_view username() const { return m_record.username; }
    std::string_view password() const { return m_record.password; }
    std::optional<std::string_view> host() const; // serialised host without port, null when absent
    std::optional<std::uint16_t> port() const { return m_record.port; }
    std::string path() const;                         // serialised path ("/a/b", or the opaque path)
    std::optional<std::string_view> query() const;    // without "?"
    std::optional<std::string_view> fragment() const; // without "#"
    std::string origin() const;                       // serialised origin; "null" for an opaque origin

    // The components as the URL API names them ("https:", "example.com:8080", "?q", "#f"), for tests
    // and URL Pattern.
    std::string protocol() const;
    std::string host_and_port() const;
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    UrlRecord const& record() const { return m_record; }
    bool operator==(Url const& other) const { return m_href == other.m_href; }

private:
    UrlRecord m_record;
    std::string m_href;
};

} // namespace trellis::url
