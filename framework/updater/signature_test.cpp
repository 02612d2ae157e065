#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <tests/support/files.h>
#include <tests/support/minisign_tool.h>
#include <tests/support/temp_dir.h>

#include <framework/updater/base64.h>
#include <framework/updater/signature.h>

namespace trellis::updater {
namespace {

using jyv::test::base64_encode;
using jyv::test::SignatureKind;

std::string const version_mismatch_end =
    ". The endpoint response may have been tampered with to force installing a different release.";

// Keys and an archive made once with the real minisign tool; signatures are made per case.
class Signature : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<jyv::test::TempDir>();
        s_key = jyv::test::generate_minisign_key(s_folder->path(), "release");
        s_other_key = jyv::test::generate_minisign_key(s_folder->path(), "other");
        std::mt19937 random(7);
        s_archive.resize(200 * 1024);
        for (auto& byte : s_archive)
            byte = static_cast<std::uint8_t>(random());
        jyv::test::write_file(
            archive_path(),
            std::string_view(reinterpret_cast<char const*>(s_archive.data()), s_archive.size()));
    }

    static void TearDownTestSuite() { s_folder.reset(); }

    static std::filesystem::path archive_path() { return s_folder->path() / "JYV.app.tar.gz"; }

    static std::string sign(std::optional<std::string> const& trusted_comment = std::nullopt,
                            SignatureKind kind = SignatureKind::Prehashed,
                            jyv::test::MinisignKey const* key = nullptr) {
        return jyv::test::minisign_sign(key ? *key : s_key, archive_path(), trusted_comment, kind);
    }

    static Release release(std::string const& signature_file, std::string version = "0.2.0") {
        return Release{
            .version = std::move(version),
            .current_version = "0.1.3",
            .notes = std::nullopt,
            .pub_date = std::nullopt,
            .target = "darwin-x86_64-app",
            .download_url = url::Url::parse("https://download.jyv.test/JYV.app.tar.gz").release_value(),
            .signature = base64_encode(signature_file),
            .raw_json = nlohmann::json::object(),
            .pubkey = s_key.public_key_base64(),
            .bundle_path = "/opt/JYV.app",
        };
    }

    static Result<void> verify(Release const& release, std::vector<std::uint8_t> const& data = s_archive) {
        return verify_signature(data, release);
    }

    static inline std::unique_ptr<jyv::test::TempDir> s_folder;
    static inline jyv::test::MinisignKey s_key;
    static inline jyv::test::MinisignKey s_other_key;
    static inline std::vector<std::uint8_t> s_archive;
};

std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string joined(std::vector<std::string> const& lines, std::string_view end = "\n") {
    std::string text;
    for (auto const& line : lines)
        text += line + std::string(end);
    return text;
}

// Changes the decoded bytes of one base64 line of a minisign file.
std::string edit_record(std::string const& file, std::size_t line_index,
                        std::function<void(std::vector<std::uint8_t>&)> const& edit) {
    auto lines = lines_of(file);
    auto bytes = decode_base64(lines.at(line_index)).release_value();
    edit(bytes);
    lines[line_index] =
        base64_encode(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    return joined(lines);
}

void expect_error(Result<void> const& result, std::string_view message, std::string_view context = {}) {
    ASSERT_FALSE(result.has_value()) << context;
    EXPECT_EQ(result.error().message, message) << context;
}

TEST_F(Signature, AcceptsBothKindsOfSignature) {
    for (auto const kind : {SignatureKind::Prehashed, SignatureKind::Legacy}) {
        auto const result = verify(release(sign(std::nullopt, kind)));
        EXPECT_TRUE(result.has_value()) << result.error().message;
    }
}

TEST_F(Signature, SignedVersionMustBeTheAnnouncedOne) {
    struct Case {
        std::string trusted_comment;
        std::string announced;
        std::optional<std::string> signed_value; // the value the message names; none when it passes
    } const cases[] = {
        {"timestamp:1700000000\tfile:JYV.app.tar.gz", "0.2.0", std::nullopt},
        {"timestamp:1700000000\tversion:0.2.0", "0.2.0", std::nullopt},
        {"version:v0.2.0", "0.2.0", std::nullopt},
        {"version:vv0.2.0", "v0.2.0", std::nullopt},
        {"version:0.2.0-rc.1+build.5", "0.2.0-rc.1+build.5", std::nullopt},
        {"version:nightly", "nightly", std::nullopt},
        {"myversion:9.9.9\tversion:0.2.0\tversion:9.9.9", "0.2.0", std::nullopt},
        {"timestamp:1\tmyversion:9.9.9", "0.2.0", std::nullopt},
        {"Version:9.9.9", "0.2.0", std::nullopt},
        {"timestamp:1\tversion:0.2.1", "0.2.0", "0.2.1"},
        {"version:0.1.3", "0.2.0", "0.1.3"},
        {"version:0.2.0+a", "0.2.0+b", "0.2.0+a"},
        {"version:0.2.0", "0.2.0+b", "0.2.0"},
        {"version:v0.2.0-rc.1", "0.2.0", "v0.2.0-rc.1"},
        {"version:nightly", "0.2.0", "nightly"},
        {"version:", "0.2.0", ""},
        {"version: 0.2.0", "0.2.0", " 0.2.0"},
        {"version:0.2.0\tversion:0.2.0", "0.3.0", "0.2.0"},
    };
    for (auto const& c : cases) {
        auto const result = verify(release(sign(c.trusted_comment), c.announced));
        auto const context = c.trusted_comment + " / " + c.announced;
        if (!c.signed_value) {
            EXPECT_TRUE(result.has_value()) << context << ": " << result.error().message;
            continue;
        }
        expect_error(result,
                     "The update was signed for version " + *c.signed_value +
                         " but the update endpoint announced version " + c.announced + version_mismatch_end,
                     context);
    }
}

TEST_F(Signature, ChangedArchiveFails) {
    for (auto const kind : {SignatureKind::Prehashed, SignatureKind::Legacy}) {
        for (auto const offset : {std::size_t{0}, s_archive.size() / 2, s_archive.size() - 1}) {
            auto changed = s_archive;
            changed[offset] ^= 0x01;
            expect_error(verify(release(sign(std::nullopt, kind)), changed),
                         "The signature verification failed");
        }
        auto shortened = s_archive;
        shortened.pop_back();
        expect_error(verify(release(sign(std::nullopt, kind)), shortened),
                     "The signature verification failed");
    }
}

TEST_F(Signature, ChangedSignatureFileFails) {
    auto const file = sign("timestamp:1\tversion:0.2.0");
    auto const lines = lines_of(file);
    auto with_trusted_comment = [&](std::string const& line) {
        auto changed = lines;
        changed[2] = line;
        return joined(changed);
    };
    std::pair<std::string_view, std::string> const cases[] = {
        {"first signature byte", edit_record(file, 1, [](auto& bytes) { bytes[10] ^= 0x01; })},
        {"last signature byte", edit_record(file, 1, [](auto& bytes) { bytes[73] ^= 0x80; })},
        {"trusted comment", with_trusted_comment("trusted comment: timestamp:1\tversion:0.2.1")},
        {"trusted comment end", with_trusted_comment("trusted comment: timestamp:1\tversion:0.2.0\t")},
        {"global signature", edit_record(file, 3, [](auto& bytes) { bytes[0] ^= 0x01; })},
        {"signature moved to legacy", edit_record(file, 1, [](auto& bytes) { bytes[1] = 'd'; })},
    };
    for (auto const& [what, changed] : cases)
        expect_error(verify(release(changed)), "The signature verification failed", what);
}

TEST_F(Signature, KeyMismatchesAreRefused) {
    expect_error(verify(release(sign(std::nullopt, SignatureKind::Prehashed, &s_other_key))),
                 "The signature was created with a different key than the one provided");

    // The other key's Ed25519 key under this key's id: the id matches, the signature still cannot.
    auto const own = jyv::test::read_file(s_key.public_key);
    auto const other = jyv::test::read_file(s_other_key.public_key);
    auto const own_id = decode_base64(lines_of(own)[1]).release_value();
    auto const forged =
        edit_record(other, 1, [&](auto& bytes) { std::copy_n(own_id.begin() + 2, 8, bytes.begin() + 2); });
    auto forged_release = release(sign());
    forged_release.pubkey = base64_encode(forged);
    expect_error(verify(forged_release), "The signature verification failed");
}

TEST_F(Signature, ReadsFilesWithOtherCommentsAndLineEnds) {
    auto const file = sign("version:0.2.0");
    auto lines = lines_of(file);
    lines[0] = "untrusted comment: chữ ký của bản phát hành";
    auto signed_release = release(joined(lines, "\r\n"));
    auto key_lines = lines_of(jyv::test::read_file(s_key.public_key));
    key_lines[0] = "untrusted comment: khóa công khai";
    signed_release.pubkey = base64_encode(joined(key_lines));
    auto const result = verify(signed_release);
    EXPECT_TRUE(result.has_value()) << result.error().message;
}

TEST_F(Signature, RefusesMalformedMinisignData) {
    auto const file = sign();
    auto const key_file = jyv::test::read_file(s_key.public_key);
    auto const lines = lines_of(file);
    auto const key_lines = lines_of(key_file);
    auto without_line = [](std::vector<std::string> lines, std::size_t index) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
        return joined(lines);
    };
    auto replaced = [](std::vector<std::string> lines, std::size_t index, std::string const& line) {
        lines[index] = line;
        return joined(lines);
    };

    struct Case {
        std::string_view what;
        std::string signature_file;
        std::string key_file;
        std::string_view message;
    } const cases[] = {
        {"empty signature", "", key_file, "Invalid encoding in minisign data"},
        {"signature without trusted comment", without_line(lines, 2), key_file,
         "Invalid encoding in minisign data"},
        {"signature without untrusted comment", without_line(lines, 0), key_file,
         "Invalid encoding in minisign data"},
        {"trusted comment without its prefix", replaced(lines, 2, "timestamp:1"), key_file,
         "Invalid encoding in minisign data"},
        {"signature record too short", edit_record(file, 1, [](auto& bytes) { bytes.pop_back(); }), key_file,
         "Invalid encoding in minisign data"},
        {"signature record not base64", replaced(lines, 1, "RUT!"), key_file,
         "Invalid encoding in minisign data"},
        {"global signature too long", edit_record(file, 3, [](auto& bytes) { bytes.push_back(0); }), key_file,
         "Invalid encoding in minisign data"},
        {"text after the signature", file + "more\n", key_file, "Invalid encoding in minisign data"},
        {"unknown signature algorithm", edit_record(file, 1, [](auto& bytes) { bytes[1] = 'X'; }), key_file,
         "This signature algorithm is not supported by this implementation"},
        {"key without untrusted comment", file, without_line(key_lines, 0),
         "Invalid encoding in minisign data"},
        {"key record too long", file, edit_record(key_file, 1, [](auto& bytes) { bytes.push_back(0); }),
         "Invalid encoding in minisign data"},
        {"key of the prehashed kind", file, edit_record(key_file, 1, [](auto& bytes) { bytes[1] = 'D'; }),
         "Unexpected signature algorithm"},
    };
    for (auto const& c : cases) {
        auto changed = release(c.signature_file);
        changed.pubkey = base64_encode(c.key_file);
        expect_error(verify(changed), c.message, c.what);
    }
}

TEST_F(Signature, OuterBase64AndUtf8Failures) {
    auto const file = sign();
    auto const not_utf8_message = [](std::string const& text) {
        return "`" + text +
               "` cannot be decoded as a valid base64 string of UTF-8 text. A signature must be the content "
               "of the "
               "signature file (.minisig) written when the bundle was signed, given as a string";
    };
    struct Case {
        std::string_view what;
        std::optional<std::string> pubkey; // the release's when absent
        std::optional<std::string> signature;
        std::string message;
    } const cases[] = {
        {"key symbol", "Zm9v!", std::nullopt, "Invalid base64 symbol 33 at offset 4"},
        {"key padding", "YWI", std::nullopt, "Invalid padding"},
        {"signature padding", std::nullopt, "Zg=", "Invalid padding"},
        {"signature length", std::nullopt, "Zm9vY", "Invalid base64 input length"},
        {"signature last symbol", std::nullopt, "Zh==", "Invalid base64 last symbol 104 at offset 1"},
        {"signature is the file itself", std::nullopt, file, "Invalid base64 symbol 32 at offset 9"},
        {"lone continuation byte", base64_encode("\x80"), std::nullopt,
         not_utf8_message(base64_encode("\x80"))},
        {"overlong slash", std::nullopt, base64_encode("\xc0\xaf"),
         not_utf8_message(base64_encode("\xc0\xaf"))},
        {"overlong three bytes", std::nullopt, base64_encode("\xe0\x80\xaf"),
         not_utf8_message(base64_encode("\xe0\x80\xaf"))},
        {"overlong four bytes", std::nullopt, base64_encode("\xf0\x80\x80\xaf"),
         not_utf8_message(base64_encode("\xf0\x80\x80\xaf"))},
        {"surrogate", std::nullopt, base64_encode("\xed\xa0\x80"),
         not_utf8_message(base64_encode("\xed\xa0\x80"))},
        {"beyond U+10FFFF", std::nullopt, base64_encode("\xf4\x90\x80\x80"),
         not_utf8_message(base64_encode("\xf4\x90\x80\x80"))},
        {"cut sequence", std::nullopt, base64_encode("ok \xe2\x82"),
         not_utf8_message(base64_encode("ok \xe2\x82"))},
        {"binary signature", std::nullopt, "//79", not_utf8_message("//79")},
        // Valid UTF-8 of every length gets past the check and fails as minisign data instead.
        {"valid UTF-8", std::nullopt, base64_encode("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
         "Invalid encoding in minisign data"},
    };
    for (auto const& c : cases) {
        auto changed = release(file);
        if (c.pubkey)
            changed.pubkey = *c.pubkey;
        if (c.signature)
            changed.signature = *c.signature;
        expect_error(verify(changed), c.message, c.what);
    }
}

} // namespace
} // namespace trellis::updater
