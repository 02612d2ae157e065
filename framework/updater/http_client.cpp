#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include <libsoup/soup.h>

#include <framework/updater/body_buffer.h>
#include <framework/updater/http_client.h>

namespace trellis::updater {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Takes the text of a GError and frees it.
std::string take_message(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// As many as common clients follow before they give up.
constexpr int max_redirects = 10;

// One read asks for this much; TLS hands over a record (16 KiB) at most anyway.
constexpr std::size_t read_size = 256 * 1024;

bool is_success(unsigned status) {
    return status >= 200 && status <= 299;
}

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only a plain decimal number counts; anything else leaves the total unknown.
std::optional<std::uint64_t> plain_decimal(char const* text) {
    if (!text)
        return std::nullopt;
    std::string_view const digits(text);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The address a redirect leads to, its Location resolved against the message's address; nothing when it
// has no Location, so the redirect is itself the answer. A scheme that `allowed` excludes is refused.
Result<std::optional<std::string>> redirect_target(SoupMessage* message, RedirectSchemes allowed) {
    auto const* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location)
        return std::optional<std::string>();
    GError* error = nullptr;
    UriPtr const target(g_uri_parse_relative(soup_message_get_uri(message), location,
                                             static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error));
    if (!target)
        return make_error("the redirect's address cannot be read: " + take_message(error));
    std::string_view const scheme = g_uri_get_scheme(target.get());
    bool const secure = g_ascii_strcasecmp(scheme.data(), "https") == 0;
    bool const plain = g_ascii_strcasecmp(scheme.data(), "http") == 0;
    std::unique_ptr<char, decltype(&g_free)> const text(g_uri_to_string(target.get()), &g_free);
    if (!secure && !(plain && allowed == RedirectSchemes::HttpOrHttps))
        return make_error(std::string("a redirect to ") + text.get() +
                          " was refused: " + (plain ? "it leaves https" : "its scheme is not http or https"));
    return std::optional<std::string>(text.get());
}

// Watches a body's pace: fails once a whole window has passed below the lowest speed.
class PaceWatch {
public:
    explicit PaceWatch(StallRule rule) : m_rule(rule), m_window_start(std::chrono::steady_clock::now()) {}

    Result<void> received(std::size_t count) {
        m_in_window += count;
        auto const now = std::chrono::steady_clock::now();
        if (now - m_window_start < m_rule.window)
            return {};
        auto const floor = m_rule.min_bytes_per_second * static_cast<std::uint64_t>(m_rule.window.count());
        if (m_in_window < floor)
            return make_error("the transfer stayed below " + std::to_string(m_rule.min_bytes_per_second) +
                              " bytes per second for " + std::to_string(m_rule.window.count()) + " seconds");
        m_window_start = now;
        m_in_window = 0;
        return {};
    }

private:
    StallRule m_rule;
    std::chrono::steady_clock::time_point m_window_start;
    std::uint64_t m_in_window = 0;
};

// Reads a success answer's body into memory under the request's limit and the stall rule.
Result<std::vector<std::uint8_t>> read_body(GInputStream* stream, SoupMessage* message,
                                            HttpRequest const& request, StallRule stall_rule,
                                            BodyProgress const& on_progress) {
    auto const total = plain_decimal(
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Content-Length"));
    BodyBuffer body(request.max_body);
    if (total)
        TRY_VOID(body.expect(*total));
    PaceWatch pace(stall_rule);
    auto chunk = std::make_unique<std::array<std::uint8_t, read_size>>();
    while (true) {
        GError* error = nullptr;
        auto const count = g_input_stream_read(stream, chunk->data(), chunk->size(), nullptr, &error);
        if (count < 0)
            return make_error(take_message(error));
        if (count == 0)
            return body.take();
        std::span<std::uint8_t const> const piece(chunk->data(), static_cast<std::size_t>(count));
        TRY_VOID(body.append(piece));
        if (on_progress)
            on_progress(piece.size(), total);
        TRY_VOID(pace.received(piece.size()));
    }
}

// Ends a body that is not read to its end without reading the rest: closing the stream of an unfinished
// message would otherwise drain the body to keep the connection.
void abandon(GInputStream* stream) {
    ObjectPtr<GCancellable> const cancelled(g_cancellable_new());
    g_cancellable_cancel(cancelled.get());
    g_input_stream_close(stream, cancelled.get(), nullptr);
}

} // namespace

struct HttpClient::Session {
    ObjectPtr<SoupSession> session;
    StallRule stall_rule;
};

HttpClient::HttpClient(std::unique_ptr<Session> session) : m_session(std::move(session)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::make(StallRule stall_rule) {
    // The proxy resolver and the TLS database stay at GIO's defaults: the desktop's proxy settings and
    // the system's trust. The socket time-out bounds the connection, the handshake and every wait for
    // data alike.
    ObjectPtr<SoupSession> session(
        soup_session_new_with_options("user-agent", std::string(user_agent).c_str(), "timeout",
                                      static_cast<guint>(stall_rule.window.count()), nullptr));
    if (!session)
        return make_error("Could not create the HTTP client");
    // Bodies arrive as sent: no Accept-Encoding is added, and nothing is inflated past the body limits.
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    return HttpClient(std::make_unique<Session>(Session{std::move(session), stall_rule}));
}

Result<HttpResponse> HttpClient::get(HttpRequest const& request, BodyProgress const& on_progress) {
    auto const no_answer = [&](std::string const& detail) {
        return make_error("error sending request for url (" + request.url + "): " + detail);
    };
    std::string address = request.url;
    for (int redirects = 0;; ++redirects) {
        ObjectPtr<SoupMessage> const message(soup_message_new("GET", address.c_str()));
        if (!message)
            return no_answer("the address cannot be requested: " + address);
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept",
                                     std::string(request.accept).c_str());

        GError* error = nullptr;
        ObjectPtr<GInputStream> const stream(
            soup_session_send(m_session->session.get(), message.get(), nullptr, &error));
        if (!stream)
            return no_answer(take_message(error));
        auto const status = soup_message_get_status(message.get());
        if (is_redirect(status)) {
            auto target = redirect_target(message.get(), request.redirects);
            if (!target || target->has_value())
                abandon(stream.get());
            if (!target)
                return no_answer(target.error().message);
            if (target->has_value()) {
                if (redirects == max_redirects)
                    return no_answer("more than " + std::to_string(max_redirects) + " redirects");
                address = std::move(**target);
                continue;
            }
        }

        HttpResponse response{status, soup_message_get_reason_phrase(message.get()) ?: "", {}, std::nullopt};
        if (!is_success(status)) {
            abandon(stream.get());
            return response;
        }
        auto body = read_body(stream.get(), message.get(), request, m_session->stall_rule, on_progress);
        if (body) {
            response.body = body.release_value();
            g_input_stream_close(stream.get(), nullptr, nullptr);
        } else {
            abandon(stream.get());
            response.body_error = make_error("error reading the response body from url (" + request.url +
                                             "): " + body.error().message);
        }
        return response;
    }
}

} // namespace trellis::updater
