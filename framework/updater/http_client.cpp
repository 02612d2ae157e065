#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>

#include <curl/curl.h>

#include <framework/updater/http_client.h>

namespace trellis::updater {

struct HttpClient::Handle {
    CURL* curl = nullptr;

    ~Handle() { curl_easy_cleanup(curl); }
};

namespace {

// curl_global_init is not safe to race with other libcurl calls, so it runs once for the process.
Result<void> ensure_curl() {
    static CURLcode const code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return make_error(std::string("Could not initialise the HTTP client: ") + curl_easy_strerror(code));
    return {};
}

// What the callbacks learn while one request runs. The headers of every answer on the way (redirects
// included) pass through; each status line starts over.
struct Transfer {
    BodyChunkHandler const* on_chunk = nullptr;
    long status = 0;
    std::string reason;
    std::optional<std::uint64_t> content_length;
    bool body_refused = false;
    std::optional<Error> handler_error;
};

std::string_view trim(std::string_view text) {
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// "HTTP/1.1 404 Not Found" or "HTTP/2 404".
void read_status_line(Transfer& transfer, std::string_view line) {
    auto const space = line.find(' ');
    auto rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    auto const code_end = rest.find(' ');
    auto const code = rest.substr(0, code_end);
    transfer.status = 0;
    std::from_chars(code.data(), code.data() + code.size(), transfer.status);
    transfer.reason =
        code_end == std::string_view::npos ? std::string() : std::string(trim(rest.substr(code_end)));
    transfer.content_length.reset();
}

// Only a plain decimal number counts; anything else leaves the total unknown.
std::optional<std::uint64_t> plain_decimal(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    auto const line = trim(std::string_view(data, size * count));
    try {
        if (line.starts_with("HTTP/"))
            read_status_line(transfer, line);
        else if (constexpr std::string_view name = "content-length:"; starts_with_ignoring_case(line, name))
            transfer.content_length = plain_decimal(trim(line.substr(name.size())));
    } catch (...) {
        return 0;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.status < 200 || transfer.status > 299) {
        transfer.body_refused = true;
        return 0;
    }
    try {
        (*transfer.on_chunk)(std::span(reinterpret_cast<std::uint8_t const*>(data), size * count),
                             transfer.content_length);
    } catch (std::exception const& exception) {
        transfer.handler_error = make_error(exception.what());
        return 0;
    } catch (...) {
        transfer.handler_error = make_error("the response body could not be stored");
        return 0;
    }
    return size * count;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::make() {
    TRY_VOID(ensure_curl());
    auto handle = std::make_unique<Handle>();
    handle->curl = curl_easy_init();
    if (!handle->curl)
        return make_error("Could not create the HTTP client");
    return HttpClient(std::move(handle));
}

Result<HttpResponse> HttpClient::get(std::string const& url, std::string_view accept,
                                     BodyChunkHandler const& on_chunk) {
    auto* const curl = m_handle->curl;
    curl_easy_reset(curl);

    HeaderList headers(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()),
                       &curl_slist_free_all);
    if (!headers)
        return make_error("Could not build the request headers");

    Transfer transfer;
    transfer.on_chunk = &on_chunk;
    char error_text[CURL_ERROR_SIZE] = {};

    // Certificate and host checks stay at libcurl's defaults (on), as does the system CA store and the
    // proxy variables of the environment. Only http and https may be fetched, redirects included.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(user_agent).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

    auto const code = curl_easy_perform(curl);
    auto const detail =
        error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    bool const success_status = status >= 200 && status <= 299;
    // A failure outside a success answer that was not our own refusal of its body means no final answer
    // came: a redirect that led nowhere, or a connection that broke before the body.
    if (code != CURLE_OK && !transfer.body_refused && (status == 0 || !success_status))
        return make_error("error sending request for url (" + url + "): " + detail);

    HttpResponse response{status, std::move(transfer.reason), std::nullopt};
    if (transfer.handler_error)
        response.body_error = std::move(transfer.handler_error);
    else if (code != CURLE_OK && success_status)
        response.body_error = make_error("error reading the response body from url (" + url + "): " + detail);
    return response;
}

} // namespace trellis::updater
