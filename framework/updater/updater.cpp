/*
 * Implements Updater: make parses the settings, requires at least one endpoint and derives the
 * bundle folder from the running executable. check asks each endpoint in order, after filling
 * placeholders into its address, and turns the first valid manifest into a Release when its
 * version is newer and one of this build's platform keys (or the top-level archive) matches.
 * download fetches the announced archive under the size and speed limits and verifies its
 * signature before handing the bytes back. Every request uses a fresh HttpClient built from
 * m_limits.
 */
#include <string>
#include <string_view>
#include <system_error>

#include <framework/updater/http_client.h>
#include <framework/updater/install_syscalls.h>
#include <framework/updater/manifest.h>
#include <framework/updater/signature.h>
#include <framework/updater/updater.h>

namespace trellis::updater {

namespace {

// The words this build announces itself with; the release server keys its archives by them.
constexpr std::string_view target_os = "darwin";
constexpr std::string_view target_arch = "x86_64";
constexpr std::string_view bundle_type = "app";

// Gives "darwin-x86_64", the platform key without the bundle type.
std::string plain_target() {
    return std::string(target_os) + '-' + std::string(target_arch);
}

// The "platforms" keys to look for, most specific first.
std::vector<std::string> target_keys() {
    // Gives {"darwin-x86_64-app", "darwin-x86_64"}; choose_archive tries them in this order and
    // lists both in its error when neither is present.
    return {plain_target() + '-' + std::string(bundle_type), plain_target()};
}

// Control characters, "+" (which a query would read as a blank) and DEL; never anything else ASCII.
std::string percent_encode_version(std::string_view text) {
    // Indexed by a 4-bit value, so each escaped byte becomes exactly two uppercase hex digits.
    constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char const c : text) {
        auto const byte = static_cast<unsigned char>(c);
        // A signed char above 0x7F casts to 0x80 or more, so every byte of a UTF-8 sequence is
        // escaped separately; for example "+" (0x2B) turns "1.0.0-rc.1+build.5" into
        // "1.0.0-rc.1%2Bbuild.5".
        if (byte < 0x20 || byte >= 0x7F || c == '+') {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// The next search starts after the inserted text (`at + to.size()`), so a replacement that itself
// contains `from` is not matched again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The parsed endpoint has its braces percent-encoded in the path but not in the query, so both forms
// of every placeholder are replaced, the encoded ones first.
std::string request_address(std::string address, std::string_view current_version) {
    // Encoded once and used for both the encoded and literal placeholders, so path and query
    // receive the same text.
    auto const version = percent_encode_version(current_version);
    std::pair<std::string_view, std::string_view> const placeholders[] = {
        {"%7B%7Bcurrent_version%7D%7D", version},
        {"%7B%7Btarget%7D%7D", target_os},
        {"%7B%7Barch%7D%7D", target_arch},
        {"%7B%7Bbundle_type%7D%7D", bundle_type},
        {"{{current_version}}", version},
        {"{{target}}", target_os},
        {"{{arch}}", target_arch},
        {"{{bundle_type}}", bundle_type},
    };
    // For example, a path segment "{{target}}" reaches this function as "%7B%7Btarget%7D%7D" and
    // becomes "darwin", while "v={{current_version}}" in the query is matched by its literal form.
    for (auto const& [placeholder, value] : placeholders)
        replace_all(address, placeholder, value);
    return address;
}

// The bundle is the folder above Contents/MacOS of the running executable, symbolic links resolved.
Result<std::filesystem::path> find_bundle(std::filesystem::path const& executable) {
    std::error_code error;
    // canonical needs the file to exist and resolves every symbolic link, so a missing executable
    // fails here with its OS error.
    auto const resolved = std::filesystem::canonical(executable, error);
    if (error)
        return os_error(error.value());
    auto const macos = resolved.parent_path();
    auto const contents = macos.parent_path();
    auto const bundle = contents.parent_path();
    // For a resolved path like /A/X.app/Contents/MacOS/prog the result is /A/X.app; anything else,
    // including /Contents/MacOS/prog whose bundle would be the root with no filename, is refused.
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" || !bundle.has_filename())
        return make_error("Failed to determine updater package extract path.");
    return bundle;
}

bool is_success(long status) {
    // 200 to 299 inclusive; 204 is still success and is handled separately by check.
    return status >= 200 && status <= 299;
}

Result<nlohmann::json> parse_json(std::vector<std::uint8_t> const& body) {
    try {
        // nlohmann::json parses the byte vector directly; a malformed body throws, and the
        // exception text is appended to a fixed prefix that callers match.
        return nlohmann::json::parse(body);
    } catch (nlohmann::json::exception const& exception) {
        return make_error(std::string("error decoding response body: ") + exception.what());
    }
}

} // namespace

// Private, so every Updater goes through make and has parsed settings, at least one endpoint and a
// resolved bundle path.
Updater::Updater(Settings settings, semver::Version current_version, std::filesystem::path bundle_path,
                 TransferLimits limits)
    : m_settings(std::move(settings)), m_current_version(std::move(current_version)),
      m_bundle_path(std::move(bundle_path)), m_limits(limits) {}

Result<Updater> Updater::make(nlohmann::json const& settings, semver::Version current_version,
                              std::filesystem::path const& executable, TransferLimits limits) {
    // TRY returns the error from make as soon as the settings do not parse.
    auto parsed = TRY(Settings::parse(settings));
    // Checked here so that a configuration without endpoints fails when the Updater is made rather
    // than at every check.
    if (parsed.endpoints.empty())
        return make_error("Updater does not have any endpoints set.");
    auto bundle = TRY(find_bundle(executable));
    return Updater(std::move(parsed), std::move(current_version), std::move(bundle), limits);
}

Result<HttpClient> Updater::make_client() const {
    // A new client on each call; only the stall window and lowest speed go into it, while the body
    // limits are passed per request.
    return HttpClient::make({m_limits.stall_window, m_limits.min_bytes_per_second});
}

Result<std::optional<Release>> Updater::check() const {
    auto const current_version = m_current_version.to_string();
    // Set only by transport failures and invalid manifests, each overwriting the one before;
    // answers outside 2xx leave it untouched.
    std::optional<Error> last_error;
    std::optional<std::pair<Manifest, nlohmann::json>> found;

    for (auto const& endpoint : m_settings.endpoints) {
        // The address is reparsed after substitution; a parse failure or a failure to make a
        // client ends the whole check instead of moving to the next endpoint.
        auto const address = TRY(url::Url::parse(request_address(endpoint.href(), current_version)));
        auto client = TRY(make_client());
        // A redirect may not take the manifest off https: the release it names would be trusted from a
        // connection anyone on the way can change.
        auto response = client.get({.url = address.href(),
                                    .accept = "application/json",
                                    .max_body = m_limits.max_manifest_bytes,
                                    .redirects = RedirectSchemes::HttpsOnly},
                                   nullptr);
        // No answer at all (refused, unresolvable, failed TLS, connection dropped): remember why
        // and try the next endpoint.
        if (!response) {
            last_error = response.release_error();
            continue;
        }
        // A server that answered outside 2xx is skipped without recording anything, so it cannot
        // hide an earlier error.
        if (!is_success(response->status))
            continue;
        // 204 means the server has nothing newer; the check ends without asking later endpoints.
        if (response->status == 204)
            return std::optional<Release>();
        // A body that broke off, grew past max_manifest_bytes or stalled ends the check at once,
        // without trying further endpoints.
        if (response->body_error)
            return *response->body_error;
        // A 2xx body that is not JSON also ends the check, unlike a JSON manifest that fails to
        // parse, which is remembered on the next line.
        auto json = TRY(parse_json(response->body));
        auto manifest = Manifest::parse(json);
        if (!manifest) {
            last_error = manifest.release_error();
            continue;
        }
        // The raw JSON is kept alongside the parsed manifest so the Release can carry it
        // unchanged.
        found.emplace(manifest.release_value(), std::move(json));
        break;
    }
    if (!found)
        return last_error.value_or(make_error("Could not fetch a valid release JSON from the remote"));

    auto& [manifest, json] = *found;
    // The version rule comes before the platform choice, so an older or equal manifest without
    // this build's keys gives no release instead of an error.
    if (manifest.version <= m_current_version)
        return std::optional<Release>();

    auto const keys = target_keys();
    // A missing platform key fails the check here; later endpoints are not consulted because the
    // loop has already ended.
    auto choice = TRY(manifest.choose_archive(keys));
    // target is the platform key that matched, or the plain target when the chosen archive carries
    // no key.
    return std::optional<Release>(Release{
        .version = manifest.version.to_string(),
        .current_version = current_version,
        .notes = std::move(manifest.notes),
        .pub_date = std::move(manifest.pub_date),
        .target = choice.platform_key.value_or(plain_target()),
        .download_url = std::move(choice.archive.url),
        .signature = std::move(choice.archive.signature),
        .raw_json = std::move(json),
        .pubkey = m_settings.pubkey,
        .bundle_path = m_bundle_path,
    });
}

Result<std::vector<std::uint8_t>>
Updater::download(Release const& release,
                  std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk,
                  std::function<void()> on_finish) const {
    // Unlike the manifest request, the archive request accepts http redirects because the bytes
    // are verified by signature afterwards.
    auto client = TRY(make_client());
    // The archive is signed, so it may come from anywhere a redirect leads, plain http included.
    auto response = TRY(client.get({.url = release.download_url.href(),
                                    .accept = "application/octet-stream",
                                    .max_body = m_limits.max_archive_bytes,
                                    .redirects = RedirectSchemes::HttpOrHttps},
                                   on_chunk));
    // Redirects are followed inside the client, so a 3xx still seen here (such as 300 with no
    // Location) counts as failure; a non-empty reason is appended, e.g. "503 Try Again Later".
    if (!is_success(response.status))
        return make_error("Download request failed with status: " + std::to_string(response.status) +
                          (response.reason.empty() ? "" : " " + response.reason));
    // Covers body read failures such as exceeding max_archive_bytes or falling below the lowest
    // speed for the stall window.
    if (response.body_error)
        return *response.body_error;
    // Runs before the signature check, so progress reporting sees a finished download even when
    // verification then fails.
    if (on_finish)
        on_finish();
    // Checks the bytes against the Release's signature and pubkey; a mismatch returns an error and
    // the body is never handed out.
    TRY_VOID(verify_signature(response.body, release));
    // Moves the body out of the local response instead of copying a buffer that may be large.
    return std::move(response.body);
}

} // namespace trellis::updater
