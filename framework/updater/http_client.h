#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::updater {

// What came back for a request that got an answer.
struct HttpResponse {
    long status = 0;
    std::string reason;              // reason phrase of the status line; HTTP/2 has none
    std::optional<Error> body_error; // the body broke off after a success status had arrived
};

// Receives the body of a success (2xx) answer piece by piece, with the "Content-Length" when it is a
// plain decimal number.
using BodyChunkHandler =
    std::function<void(std::span<std::uint8_t const> chunk, std::optional<std::uint64_t> total)>;

// A GET client over libcurl: the system's trust store with certificate and host checks, proxies from
// the environment, redirects followed, no time-out.
class HttpClient {
public:
    static Result<HttpClient> make();

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Fails only when no answer came (name resolution, connection, TLS or protocol failure). The body of
    // an answer outside 2xx is not read.
    Result<HttpResponse> get(std::string const& url, std::string_view accept,
                             BodyChunkHandler const& on_chunk);

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
};

// The User-Agent of every request: the component's name and version.
inline constexpr std::string_view user_agent = "trellis-updater/0.1.0";

} // namespace trellis::updater
