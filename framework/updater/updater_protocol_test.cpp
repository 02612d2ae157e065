// Runs inside tests/support/sandbox.sh: updates.jyv.test, mirror.jyv.test and uncertified.jyv.test
// resolve to loopback, where https_service.py answers on port 443 with a certificate for the first two
// only, signed by a test CA that the sandbox adds to the system trust store.

#include <cstdlib>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/https_service.h>
#include <tests/support/minisign_tool.h>
#include <tests/support/temp_dir.h>

#include <framework/updater/updater.h>

namespace trellis::updater {
namespace {

using nlohmann::json;

// Throws instead of returning a Result, so a test suite started outside CTest stops at setup with
// this message.
std::filesystem::path environment_path(char const* name) {
    auto const* value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set; run this test through CTest");
    return value;
}

// Tests pass only valid version text, so the parsed value is taken without checking.
semver::Version version(std::string_view text) {
    return semver::Version::parse(text).release_value();
}

// One HTTPS service, signing key, random archive with its signature and fake bundle are shared by
// every test in this suite and in UpdaterDownload; each test clears the service's recorded
// requests before it runs.
class UpdaterProtocol : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created first because the key, the archive file and the fake bundle all live in this
        // folder.
        s_folder = std::make_unique<jyv::test::TempDir>();
        s_service = std::make_unique<jyv::test::HttpsService>(environment_path("JYV_TEST_SUPPORT_DIR"),
                                                              environment_path("JYV_TEST_CA_DIR"), 443);
        s_key = jyv::test::generate_minisign_key(s_folder->path(), "release");

        // A fixed seed gives the same archive on every run; 300 KiB lies below the 1 MiB download
        // limit and, at 32 KiB chunks, arrives in ten pieces.
        std::mt19937 random(11);
        s_archive.resize(300 * 1024);
        // Each 32-bit draw from the engine is cut to its low byte.
        for (auto& byte : s_archive)
            byte = static_cast<std::uint8_t>(random());
        auto const archive_path = s_folder->path() / "JYV.app.tar.gz";
        // Written to a file because minisign_sign signs a path; the same bytes go to the service
        // as "archive.bin" for routes that set body_file.
        jyv::test::write_file(archive_path, archive_text());
        s_service->put_file("archive.bin", archive_text());
        // The manifest carries the signature base64-encoded, so it is stored in that form.
        s_signature = jyv::test::base64_encode(jyv::test::minisign_sign(s_key, archive_path));

        // Gives Updater::make the <bundle>/Contents/MacOS/<name> layout its bundle lookup needs;
        // the executable can be empty since it only has to exist.
        std::filesystem::create_directories(bundle() / "Contents/MacOS");
        jyv::test::write_file(executable(), "");
    }

    static void TearDownTestSuite() {
        // The service is stopped before the folder that holds its key and archive is removed.
        s_service.reset();
        s_folder.reset();
    }

    void SetUp() override { s_service->clear_requests(); }

    static std::string archive_text() {
        return std::string(reinterpret_cast<char const*>(s_archive.data()), s_archive.size());
    }
    static std::filesystem::path bundle() { return s_folder->path() / "JYV.app"; }
    static std::filesystem::path executable() { return bundle() / "Contents/MacOS/jyv-desktop"; }

    // Throws on failure, so a case whose settings do not produce an Updater stops the test instead
    // of returning a Result to check.
    static Updater make(std::vector<std::string> const& endpoints, std::string_view current = "0.1.3",
                        TransferLimits limits = TransferLimits::of_this_build()) {
        // The shape of the configuration's "updater" value: a list of endpoint addresses and the
        // base64 public key.
        json const settings = {{"endpoints", endpoints}, {"pubkey", s_key.public_key_base64()}};
        auto updater = Updater::make(settings, version(current), executable(), limits);
        if (!updater)
            throw std::runtime_error(updater.error().message);
        return updater.release_value();
    }

    // A manifest whose archive is served at /archive with its real signature.
    static json manifest(std::string_view announced) {
        // Only the "darwin-x86_64-app" key is present, so a release built from this manifest has
        // that target.
        return {{"version", announced},
                {"platforms",
                 {{"darwin-x86_64-app",
                   {{"url", "https://updates.jyv.test/archive"}, {"signature", s_signature}}}}}};
    }

    static json json_answer(json const& body) {
        // The route's body is the JSON text, so the service sends it unchanged.
        return {{"headers", {{"Content-Type", "application/json"}}}, {"body", body.dump()}};
    }

    // The request targets the service saw, in order (not its notes on bodies that ended).
    static std::vector<std::string> requested_targets() {
        std::vector<std::string> targets;
        for (auto const& request : s_service->requests())
            if (request.at("method") != "SENT")
                targets.push_back(request.at("path").get<std::string>());
        return targets;
    }

    // static inline members are defined here and shared by all tests of both fixtures.
    static inline std::unique_ptr<jyv::test::TempDir> s_folder;
    static inline std::unique_ptr<jyv::test::HttpsService> s_service;
    static inline jyv::test::MinisignKey s_key;
    static inline std::vector<std::uint8_t> s_archive;
    static inline std::string s_signature;
};

// Nothing listens on this port, so the connection is refused.
constexpr std::string_view refused = "https://updates.jyv.test:8443/latest.json";
// Resolves, but the certificate does not name it.
constexpr std::string_view uncertified = "https://uncertified.jyv.test/valid-0.2.0";
// Not in the sandbox's hosts file.
constexpr std::string_view unresolvable = "https://unknown.jyv.test/valid-0.2.0";

std::string endpoint(std::string_view path) {
    return "https://updates.jyv.test" + std::string(path);
}

// Both fields empty means a successful check that found no release.
struct Outcome {
    std::optional<std::string> release_version; // a release with this version
    std::optional<std::string> error_start;     // or an error that starts with this
};

Outcome release(std::string_view version) {
    return {std::string(version), std::nullopt};
}
Outcome no_release() {
    return {std::nullopt, std::nullopt};
}
Outcome error(std::string_view start) {
    return {std::nullopt, std::string(start)};
}

// On an expected error only the prefix is compared, because transport errors continue with system
// text that varies.
void expect_outcome(Result<std::optional<Release>> const& checked, Outcome const& expected,
                    std::string const& context) {
    if (expected.error_start) {
        // ASSERT inside this void helper returns from the helper only, so the calling loop goes on
        // to the next case.
        ASSERT_FALSE(checked.has_value()) << context;
        EXPECT_TRUE(checked.error().message.starts_with(*expected.error_start))
            << context << ": " << checked.error().message;
        return;
    }
    // gtest evaluates the streamed message only when the assertion fails, so error() is read only
    // on a failed check.
    ASSERT_TRUE(checked.has_value()) << context << ": " << checked.error().message;
    ASSERT_EQ(checked->has_value(), expected.release_version.has_value()) << context;
    if (expected.release_version) {
        EXPECT_EQ((*checked)->version, *expected.release_version) << context;
    }
}

TEST_F(UpdaterProtocol, AnswerTable) {
    // Without platforms the manifest falls back to top-level url and signature, which it does not
    // have, so it fails with the "url field not set" message.
    auto invalid = manifest("0.2.0");
    invalid.erase("platforms");
    auto bad_date = manifest("0.2.0");
    bad_date["pub_date"] = "yesterday";
    // Routes not listed here get a 404 from the service.
    s_service->set_routes({
        {"/valid-0.2.0", json_answer(manifest("0.2.0"))},
        {"/valid-0.3.0", json_answer(manifest("0.3.0"))},
        {"/invalid", json_answer(invalid)},
        {"/bad-date", json_answer(bad_date)},
        {"/not-json", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<html>Bảo trì</html>"}}},
        {"/no-content", {{"status", 204}}},
        {"/server-error", {{"status", 500}, {"body", "{\"version\": \"9.0.0\"}"}}},
        {"/not-found", {{"status", 404}}},
        {"/moved", {{"status", 302}, {"headers", {{"Location", "/valid-0.2.0"}}}}},
        {"/to-mirror", {{"status", 307}, {"headers", {{"Location", "https://mirror.jyv.test/valid-0.3.0"}}}}},
        {"/to-http",
         {{"status", 301}, {"headers", {{"Location", "http://updates.jyv.test:443/valid-0.2.0"}}}}},
        {"/to-file", {{"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}}},
        {"/drop", {{"close", true}}},
    });
    std::string const url_not_set = "the `url` field was not set on the updater response";
    // Transport failures start with this and the endpoint address; the cases close it with the
    // address and "): ".
    std::string const no_answer = "error sending request for url (";

    struct Case {
        // Tried in this order by one Updater.
        std::vector<std::string> endpoints;
        Outcome outcome;
        // Request paths the service recorded, in order; endpoints whose connection failed before
        // any request was sent (refused, unresolvable, certificate mismatch) leave no entry.
        std::vector<std::string> requested;
    } const cases[] = {
        // A valid manifest ends the loop.
        {{endpoint("/valid-0.2.0"), endpoint("/valid-0.3.0")}, release("0.2.0"), {"/valid-0.2.0"}},
        {{"https://mirror.jyv.test/valid-0.3.0"}, release("0.3.0"), {"/valid-0.3.0"}},
        {{endpoint("/moved")}, release("0.2.0"), {"/moved", "/valid-0.2.0"}},
        {{endpoint("/to-mirror")}, release("0.3.0"), {"/to-mirror", "/valid-0.3.0"}},
        // A redirect off https is no answer: the manifest would come over a connection anyone can change.
        {{endpoint("/to-http"), endpoint("/valid-0.3.0")}, release("0.3.0"), {"/to-http", "/valid-0.3.0"}},
        {{endpoint("/to-http")},
         error(no_answer + endpoint("/to-http") +
               "): a redirect to http://updates.jyv.test:443/valid-0.2.0 was refused: it leaves https"),
         {"/to-http"}},
        {{endpoint("/to-file")},
         error(no_answer + endpoint("/to-file") +
               "): a redirect to file:///etc/passwd was refused: its scheme is not http or https"),
         {"/to-file"}},
        // No answer: remembered, next endpoint.
        {{std::string(refused), endpoint("/valid-0.3.0")}, release("0.3.0"), {"/valid-0.3.0"}},
        {{std::string(uncertified), std::string(unresolvable), endpoint("/drop"), endpoint("/valid-0.3.0")},
         release("0.3.0"),
         {"/drop", "/valid-0.3.0"}},
        {{std::string(refused)}, error(no_answer + std::string(refused) + "): "), {}},
        {{std::string(uncertified)}, error(no_answer + std::string(uncertified) + "): "), {}},
        {{std::string(unresolvable)}, error(no_answer + std::string(unresolvable) + "): "), {}},
        {{endpoint("/drop")}, error(no_answer + endpoint("/drop") + "): "), {"/drop"}},
        // Outside 2xx: next endpoint, nothing remembered.
        {{endpoint("/server-error")},
         error("Could not fetch a valid release JSON from the remote"),
         {"/server-error"}},
        {{endpoint("/not-found"), endpoint("/server-error")},
         error("Could not fetch a valid release JSON from the remote"),
         {"/not-found", "/server-error"}},
        {{endpoint("/server-error"), endpoint("/valid-0.3.0")},
         release("0.3.0"),
         {"/server-error", "/valid-0.3.0"}},
        // 204 ends the check without a release.
        {{endpoint("/no-content"), endpoint("/valid-0.3.0")}, no_release(), {"/no-content"}},
        // 2xx that is not JSON ends the check with that error.
        {{endpoint("/not-json"), endpoint("/valid-0.3.0")},
         error("error decoding response body: "),
         {"/not-json"}},
        // An invalid manifest is remembered; the next endpoint is tried.
        {{endpoint("/invalid"), endpoint("/valid-0.3.0")}, release("0.3.0"), {"/invalid", "/valid-0.3.0"}},
        {{endpoint("/invalid")}, error(url_not_set), {"/invalid"}},
        {{endpoint("/bad-date")},
         error("the `pub_date` field of the updater response is not an RFC 3339 date and time: `yesterday`"),
         {"/bad-date"}},
        // The last remembered error wins; an answer outside 2xx does not replace it.
        {{endpoint("/invalid"), endpoint("/server-error")},
         error(url_not_set),
         {"/invalid", "/server-error"}},
        {{endpoint("/invalid"), std::string(refused)}, error(no_answer + std::string(refused)), {"/invalid"}},
        {{std::string(refused), endpoint("/invalid")}, error(url_not_set), {"/invalid"}},
    };
    // Each case builds its own Updater; the last cases show that a later transport failure
    // replaces an earlier invalid-manifest error, while a later invalid manifest replaces a
    // transport failure.
    for (auto const& c : cases) {
        std::string context;
        for (auto const& e : c.endpoints)
            context += e + " ";
        s_service->clear_requests();
        expect_outcome(make(c.endpoints).check(), c.outcome, context);
        EXPECT_EQ(requested_targets(), c.requested) << context;
    }
}

// Limits small enough that a test reaches them in moments.
TransferLimits tight_limits() {
    // At 1024 bytes per second over a 2-second window, and 1 MiB (1048576 bytes) for both bodies,
    // the failure messages below name these numbers.
    return {.stall_window = std::chrono::seconds(2),
            .min_bytes_per_second = 1024,
            .max_manifest_bytes = 1024 * 1024,
            .max_archive_bytes = 1024 * 1024};
}

TEST_F(UpdaterProtocol, ManifestBodyIsBounded) {
    // Two gigabytes that would be held whole; refused at the announced length, or once a mebibyte came.
    s_service->set_routes({
        {"/announced", {{"body_size", 2147483648}}},
        {"/streamed", {{"body_size", 2147483648}, {"content_length", false}}},
        {"/at-limit", {{"body_size", 1024 * 1024}}},
    });
    for (auto const* path : {"/announced", "/streamed"}) {
        // Made with this build's limits, whose manifest limit the expected message shows to be
        // 1048576 bytes as well; the body error ends the check, so the second endpoint is never
        // asked.
        auto const checked = make({endpoint(path), endpoint("/valid")}).check();
        ASSERT_FALSE(checked.has_value()) << path;
        EXPECT_EQ(checked.error().message,
                  "error reading the response body from url (" + endpoint(path) +
                      "): the response body is larger than the limit of 1048576 bytes");
        EXPECT_EQ(requested_targets(), std::vector<std::string>{path});
        s_service->clear_requests();
    }
    // A body of exactly the limit is read (and then is no JSON).
    auto const at_limit = make({endpoint("/at-limit")}).check();
    ASSERT_FALSE(at_limit.has_value());
    EXPECT_TRUE(at_limit.error().message.starts_with("error decoding response body: "))
        << at_limit.error().message;
}

TEST_F(UpdaterProtocol, StalledServerFailsTheCheck) {
    // The manifest's JSON text, reused so each route has a real body to serve slowly.
    auto const body = json_answer(manifest("0.2.0"))["body"].get<std::string>();
    s_service->set_routes({
        // Announces more than it sends, and keeps the connection open.
        {"/held", {{"body", body}, {"announced_length", body.size() + 100}, {"hold", true}}},
        // Sends a byte every half second: moving, but far below the lowest speed.
        {"/drip", {{"body", body}, {"chunk_size", 1}, {"chunk_delay", 0.5}}},
    });
    for (auto const* path : {"/held", "/drip"}) {
        auto const start = std::chrono::steady_clock::now();
        // Tight limits make the stall rule fire within seconds; /held never finishes its announced
        // length, and /drip moves at 2 bytes per second.
        auto const checked = make({endpoint(path)}, "0.1.3", tight_limits()).check();
        ASSERT_FALSE(checked.has_value()) << path;
        EXPECT_TRUE(checked.error().message.starts_with("error reading the response body from url (" +
                                                        endpoint(path) + "): "))
            << checked.error().message;
        // Under 30 seconds shows the client gave up on its own rather than waiting on the server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << path;
    }
}

TEST_F(UpdaterProtocol, VersionRule) {
    struct Case {
        std::string_view current;
        json announced; // the manifest's version fields
        Outcome outcome;
    } const cases[] = {
        {"0.1.3", {{"version", "0.1.3"}}, no_release()},
        {"0.1.3", {{"version", "0.1.2"}}, no_release()},
        {"0.1.3", {{"version", "0.0.99"}}, no_release()},
        {"0.1.3", {{"version", "0.1.3-rc.1"}}, no_release()},
        {"0.1.3", {{"version", "0.1.4-beta.1"}}, release("0.1.4-beta.1")},
        {"0.1.3", {{"version", "0.1.4"}}, release("0.1.4")},
        {"0.1.3", {{"version", "1.0.0"}}, release("1.0.0")},
        {"0.1.3", {{"version", "v0.2.0"}}, release("0.2.0")},
        {"0.1.3", {{"version", "vv0.2.0"}}, release("0.2.0")},
        {"0.1.3", {{"version", "v0.1.3"}}, no_release()},
        {"0.1.3", {{"name", "v0.2.0"}}, release("0.2.0")},
        {"0.1.3", {{"name", "0.1.3"}}, no_release()},
        {"0.1.3", {{"version", "0.1.3+build.2"}}, release("0.1.3+build.2")},
        {"0.1.3+b", {{"version", "0.1.3+a"}}, no_release()},
        {"0.1.3+b", {{"version", "0.1.3+b"}}, no_release()},
        {"0.1.3+b", {{"version", "0.1.3+c"}}, release("0.1.3+c")},
        {"0.1.3+b", {{"version", "0.1.3"}}, no_release()},
        {"0.1.4-rc.1", {{"version", "0.1.4-rc.2"}}, release("0.1.4-rc.2")},
        {"0.1.4-rc.1", {{"version", "0.1.4"}}, release("0.1.4")},
        {"0.1.4-rc.1", {{"version", "0.1.4-beta"}}, no_release()},
        {"0.1.3",
         {{"version", "0.2"}},
         error("the `version` field of the updater response is not a semantic version")},
    };
    for (auto const& c : cases) {
        // Starts from a full manifest and removes "version", so cases that give only "name" have
        // no version key left.
        auto body = manifest("0.0.0");
        body.erase("version");
        // update merges the case's fields into the body, adding "version" or "name".
        body.update(c.announced);
        s_service->set_routes({{"/latest.json", json_answer(body)}});
        expect_outcome(make({endpoint("/latest.json")}, c.current).check(), c.outcome,
                       std::string(c.current) + " / " + c.announced.dump());
    }
}

TEST_F(UpdaterProtocol, ReleaseRecordCarriesEverythingTheInstallationNeeds) {
    // The leading "v" is dropped in the Release's version, while raw_json keeps the body as it was
    // sent.
    auto body = manifest("v0.2.0");
    body["notes"] = "Sửa lỗi đăng nhập";
    body["pub_date"] = "2024-05-01T12:30:00+07:00";
    s_service->set_routes({{"/latest.json", json_answer(body)}});

    auto const checked = make({endpoint("/latest.json")}).check();
    ASSERT_TRUE(checked.has_value()) << checked.error().message;
    ASSERT_TRUE(checked->has_value());
    auto const& found = **checked;
    EXPECT_EQ(found.version, "0.2.0");
    EXPECT_EQ(found.current_version, "0.1.3");
    EXPECT_EQ(found.notes, "Sửa lỗi đăng nhập");
    EXPECT_EQ(found.pub_date, "2024-05-01T12:30:00+07:00");
    EXPECT_EQ(found.target, "darwin-x86_64-app");
    EXPECT_EQ(found.download_url.href(), "https://updates.jyv.test/archive");
    EXPECT_EQ(found.signature, s_signature);
    EXPECT_EQ(found.raw_json, body);
    EXPECT_EQ(found.pubkey, s_key.public_key_base64());
    // Compared with the canonical path because the bundle lookup resolves symbolic links, and the
    // temporary folder's path may pass through one.
    EXPECT_EQ(found.bundle_path, std::filesystem::canonical(bundle()));
}

TEST_F(UpdaterProtocol, PlatformChoiceComesAfterTheVersionRule) {
    auto const entry = json{{"url", "https://updates.jyv.test/plain"}, {"signature", "c2ln"}};
    // Only the plain key matches, so the target falls back to "darwin-x86_64".
    json const plain_only = {{"version", "0.2.0"}, {"platforms", {{"darwin-x86_64", entry}}}};
    // Has a top-level url, yet its platforms object lacks this build's keys; the expected failure
    // shows the top-level url is not used while platforms is present.
    json const foreign = {{"version", "0.2.0"},
                          {"url", "https://updates.jyv.test/top"},
                          {"signature", "c2ln"},
                          {"platforms", {{"linux-x86_64", entry}}}};
    json foreign_old = foreign;
    foreign_old["version"] = "0.1.0";
    // No platforms object at all, so the top-level url and signature are chosen.
    json const top_level = {
        {"version", "0.2.0"}, {"url", "https://updates.jyv.test/top"}, {"signature", "c2ln"}};
    s_service->set_routes({{"/plain", json_answer(plain_only)},
                           {"/foreign", json_answer(foreign)},
                           {"/foreign-old", json_answer(foreign_old)},
                           {"/top", json_answer(top_level)}});

    auto const plain = make({endpoint("/plain")}).check();
    ASSERT_TRUE(plain.has_value() && plain->has_value());
    EXPECT_EQ((*plain)->target, "darwin-x86_64");
    EXPECT_EQ((*plain)->download_url.href(), "https://updates.jyv.test/plain");

    auto const top = make({endpoint("/top")}).check();
    ASSERT_TRUE(top.has_value() && top->has_value());
    EXPECT_EQ((*top)->download_url.href(), "https://updates.jyv.test/top");
    EXPECT_EQ((*top)->signature, "c2ln");

    // A manifest without our keys is valid: the next endpoint is not asked, and the check fails.
    auto const missing = make({endpoint("/foreign"), endpoint("/top")}).check();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message,
              "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` "
              "were found in the response `platforms` object");

    // The same foreign platforms with an older version give no release, because the version rule
    // runs first.
    auto const old = make({endpoint("/foreign-old")}).check();
    ASSERT_TRUE(old.has_value()) << old.error().message;
    EXPECT_FALSE(old->has_value());
}

TEST_F(UpdaterProtocol, EndpointPlaceholdersAreFilledIn) {
    // The route path holds "+" encoded as %2B, as percent_encode_version writes it.
    s_service->set_routes({{"/darwin/x86_64/1.0.0-rc.1%2Bbuild.5/latest.json", {{"status", 204}}}});
    // Braces in the path are filled in their encoded form and those in the query in their literal
    // form; the recorded target shows both filled.
    auto const updater = make({"https://updates.jyv.test/{{target}}/{{arch}}/{{current_version}}/"
                               "latest.json?b={{bundle_type}}&v={{current_version}}"},
                              "1.0.0-rc.1+build.5");
    auto const checked = updater.check();
    ASSERT_TRUE(checked.has_value()) << checked.error().message;
    EXPECT_FALSE(checked->has_value());
    EXPECT_EQ(requested_targets(),
              std::vector<std::string>{
                  "/darwin/x86_64/1.0.0-rc.1%2Bbuild.5/latest.json?b=app&v=1.0.0-rc.1%2Bbuild.5"});
}

TEST_F(UpdaterProtocol, RequestsNameTheComponentAndWhatTheyAccept) {
    s_service->set_routes(
        {{"/latest.json", json_answer(manifest("0.2.0"))}, {"/archive", {{"body_file", "archive.bin"}}}});
    auto const updater = make({endpoint("/latest.json")});
    auto const checked = updater.check();
    ASSERT_TRUE(checked.has_value() && checked->has_value());
    auto const downloaded = updater.download(**checked, nullptr, nullptr);
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message;

    auto const requests = s_service->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].at("method"), "GET");
    EXPECT_EQ(requests[0].at("path"), "/latest.json");
    EXPECT_EQ(requests[0].at("accept"), "application/json");
    // The same fixed user agent on both requests, set by the HTTP client.
    EXPECT_EQ(requests[0].at("user_agent"), "trellis-updater/0.1.0");
    EXPECT_EQ(requests[1].at("method"), "GET");
    EXPECT_EQ(requests[1].at("path"), "/archive");
    EXPECT_EQ(requests[1].at("accept"), "application/octet-stream");
    EXPECT_EQ(requests[1].at("user_agent"), "trellis-updater/0.1.0");
}

// What the download's callbacks saw, in order.
struct Progress {
    std::vector<std::size_t> chunks;
    std::vector<std::optional<std::uint64_t>> totals;
    std::size_t finished = 0;
    // The chunk count at the moment on_finish ran; equal to the final count when no chunk was
    // reported after it.
    std::size_t chunks_before_finish = 0;

    std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk() {
        // The lambdas capture this, so the Progress must outlive the download call that uses them.
        return [this](std::size_t chunk, std::optional<std::uint64_t> total) {
            chunks.push_back(chunk);
            totals.push_back(total);
        };
    }
    std::function<void()> on_finish() {
        return [this] {
            ++finished;
            chunks_before_finish = chunks.size();
        };
    }
};

class UpdaterDownload : public UpdaterProtocol {
protected:
    // Runs a real check to get a complete Release, then points its download address at `path`; the
    // routes it sets are replaced by the caller afterwards.
    static Release release_at(std::string_view path) {
        s_service->set_routes({{"/latest.json", json_answer(manifest("0.2.0"))}});
        auto checked = make({endpoint("/latest.json")}).check();
        // Assumes the check succeeded and found a release.
        auto found = std::move(checked.value()).value();
        found.download_url = url::Url::parse(endpoint(path)).release_value();
        return found;
    }

    // A fresh Updater with this build's limits; the callbacks record into `progress`.
    static Result<std::vector<std::uint8_t>> download(Release const& release, Progress& progress) {
        return make({endpoint("/latest.json")}).download(release, progress.on_chunk(), progress.on_finish());
    }
};

TEST_F(UpdaterDownload, DeliversTheArchiveInChunks) {
    struct Case {
        std::string_view path;
        bool content_length;
        std::optional<std::uint64_t> total;
    } const cases[] = {
        {"/archive", true, s_archive.size()},
        {"/archive", false, std::nullopt},
        // The redirect's own Content-Length says nothing about the archive's.
        {"/moved", false, std::nullopt},
    };
    for (auto const& c : cases) {
        auto const release = release_at(c.path);
        // Set after release_at, which replaces every route with the manifest route.
        s_service->set_routes(
            {{"/moved", {{"status", 301}, {"headers", {{"Location", "/archive"}}}, {"body", "moved"}}},
             {"/archive",
              {{"body_file", "archive.bin"},
               {"chunk_size", 32 * 1024},
               {"chunk_delay", 0.01},
               {"content_length", c.content_length}}}});
        Progress progress;
        auto const downloaded = download(release, progress);
        ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message;
        EXPECT_EQ(*downloaded, s_archive);
        EXPECT_GT(progress.chunks.size(), 1u);
        std::size_t sum = 0;
        for (auto const chunk : progress.chunks)
            sum += chunk;
        EXPECT_EQ(sum, s_archive.size());
        // Every chunk report carries the same total: the archive size with a Content-Length,
        // otherwise none.
        EXPECT_EQ(progress.totals,
                  std::vector<std::optional<std::uint64_t>>(progress.chunks.size(), c.total));
        EXPECT_EQ(progress.finished, 1u);
        EXPECT_EQ(progress.chunks_before_finish, progress.chunks.size());
    }
}

TEST_F(UpdaterDownload, FailsWithTheStatusAndItsReasonPhrase) {
    auto const release = release_at("/archive");
    struct Case {
        json answer;
        std::string_view message;
    } const cases[] = {
        {{{"status", 404}, {"body", "missing"}}, "Download request failed with status: 404 Not Found"},
        {{{"status", 503}, {"reason", "Try Again Later"}},
         "Download request failed with status: 503 Try Again Later"},
        {{{"status", 302}, {"headers", {{"Location", "/gone"}}}},
         "Download request failed with status: 404 Not Found"},
        {{{"status", 300}, {"body_file", "archive.bin"}},
         "Download request failed with status: 300 Multiple Choices"},
    };
    for (auto const& c : cases) {
        s_service->set_routes({{"/archive", c.answer}});
        Progress progress;
        auto const downloaded = download(release, progress);
        ASSERT_FALSE(downloaded.has_value()) << c.answer.dump();
        EXPECT_EQ(downloaded.error().message, c.message);
        // No chunk is reported for these answers, even those that carry a body.
        EXPECT_TRUE(progress.chunks.empty());
        EXPECT_EQ(progress.finished, 0u);
    }
}

TEST_F(UpdaterDownload, ChecksTheSignatureOfWhatArrived) {
    auto const release = release_at("/archive");
    auto changed = archive_text();
    // Flips one bit a third of the way in, so the size stays the same and only the signature can
    // tell the bytes apart.
    changed[changed.size() / 3] ^= 0x20;
    s_service->put_file("changed.bin", changed);
    s_service->set_routes({{"/archive", {{"body_file", "changed.bin"}}}});
    Progress progress;
    auto const downloaded = download(release, progress);
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_EQ(downloaded.error().message, "The signature verification failed");
    // on_finish ran once although the result is an error, because the signature is checked after
    // it.
    EXPECT_EQ(progress.finished, 1u);
}

TEST_F(UpdaterDownload, ArchiveBodyIsBoundedAndMayComeOverHttp) {
    auto const release = release_at("/archive");
    struct Case {
        json answer;
        std::string_view message_end;
    } const cases[] = {
        {{{"body_size", 2147483648}}, "): the response body is larger than the limit of 1048576 bytes"},
        {{{"body_size", 2147483648}, {"content_length", false}},
         "): the response body is larger than the limit of 1048576 bytes"},
        {{{"body_file", "archive.bin"}, {"announced_length", 400 * 1024}, {"hold", true}},
         "): Socket I/O timed out"},
        {{{"body_file", "archive.bin"}, {"chunk_size", 1}, {"chunk_delay", 0.5}},
         "): the transfer stayed below 1024 bytes per second for 2 seconds"},
        // Followed: refused only by the closed port behind it.
        {{{"status", 302}, {"headers", {{"Location", "http://updates.jyv.test:8443/archive"}}}},
         "): Could not connect to updates.jyv.test: Connection refused"},
    };
    for (auto const& c : cases) {
        s_service->set_routes({{"/archive", c.answer}});
        Progress progress;
        // Tight limits: 1 MiB body cap, 2-second window at 1024 bytes per second; the last case
        // shows a plain-http redirect is followed and fails only at the closed port.
        auto const downloaded = make({endpoint("/latest.json")}, "0.1.3", tight_limits())
                                    .download(release, progress.on_chunk(), progress.on_finish());
        ASSERT_FALSE(downloaded.has_value()) << c.answer.dump();
        EXPECT_TRUE(downloaded.error().message.ends_with(c.message_end)) << downloaded.error().message;
        // None of these downloads completed, so on_finish never ran.
        EXPECT_EQ(progress.finished, 0u);
    }
}

TEST_F(UpdaterDownload, ReportsAnArchiveServerThatDoesNotAnswer) {
    auto release = release_at("/archive");
    // Points at a port where nothing listens, so the request fails before any answer.
    release.download_url = url::Url::parse(refused).release_value();
    Progress progress;
    auto const downloaded = download(release, progress);
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_TRUE(downloaded.error().message.starts_with("error sending request for url (" +
                                                       std::string(refused) + "): "))
        << downloaded.error().message;
    EXPECT_EQ(progress.finished, 0u);
}

} // namespace
} // namespace trellis::updater
