#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::updater {

// Where a redirect may lead.
enum class RedirectSchemes {
    HttpsOnly,   // a redirect to any other scheme fails the request
    HttpOrHttps, // a redirect may go down to plain http
};

struct HttpRequest {
    std::string url;
    std::string_view accept;
    std::uint64_t max_body; // a longer body, announced or received, is refused
    RedirectSchemes redirects;
};

// What came back for a request that got an answer.
struct HttpResponse {
    long status = 0;
    std::string reason;              // reason phrase of the status line; HTTP/2 has none
    std::vector<std::uint8_t> body;  // only for a success (2xx) answer
    std::optional<Error> body_error; // the body broke off, stalled or passed the limit after a 2xx
};

// Told of each piece of a success answer's body: its length, and the "Content-Length" when it is a plain
// decimal number.
using BodyProgress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

// A stalled transfer: nothing may wait longer than `window`, and a body that averages less than
// `min_bytes_per_second` over a whole window is given up.
struct StallRule {
    std::chrono::seconds window;
    std::uint64_t min_bytes_per_second;
};

// A GET client over libsoup: GIO's default proxy resolver (the desktop's proxy settings and the proxy
// variables of the environment) and TLS database (the system's trust, certificate and host checks),
// redirects followed by hand so each one's scheme can be judged, no total time-out. Blocking: made and
// used on one thread.
class HttpClient {
public:
    static Result<HttpClient> make(StallRule stall_rule);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Fails only when no answer came (name resolution, connection, TLS or protocol failure, a refused
    // redirect). The body of an answer outside 2xx is not read.
    Result<HttpResponse> get(HttpRequest const& request, BodyProgress const& on_progress);

private:
    struct Session;
    explicit HttpClient(std::unique_ptr<Session> session);

    std::unique_ptr<Session> m_session;
};

// The User-Agent of every request: the component's name and version.
inline constexpr std::string_view user_agent = "trellis-updater/0.1.0";

} // namespace trellis::updater
