#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/semver/semver.h>
#include <framework/updater/base64.h>
#include <framework/updater/minisign.h>
#include <framework/updater/signature.h>
#include <framework/updater/version_text.h>

namespace trellis::updater {

namespace {

// Length of the UTF-8 sequence that starts with `lead`, or 0 when it cannot start one.
std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_utf8(std::span<std::uint8_t const> bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto const length = sequence_length(bytes[i]);
        if (length == 0 || i + length > bytes.size())
            return false;
        // The ranges the second byte may take after the leads that restrict it.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (bytes[i] == 0xE0)
            low = 0xA0;
        else if (bytes[i] == 0xED)
            high = 0x9F;
        else if (bytes[i] == 0xF0)
            low = 0x90;
        else if (bytes[i] == 0xF4)
            high = 0x8F;
        for (std::size_t k = 1; k < length; ++k) {
            auto const byte = bytes[i + k];
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

// The base64 text of a minisign file, decoded to the file's text.
Result<std::string> decode_minisign_text(std::string_view base64_text) {
    auto const bytes = TRY(decode_base64(base64_text));
    if (!is_utf8(bytes))
        return make_error(
            "`" + std::string(base64_text) +
            "` cannot be decoded as a valid base64 string of UTF-8 text. A signature must be the "
            "content of the signature file (.minisig) written when the bundle was signed, given "
            "as a string");
    return std::string(bytes.begin(), bytes.end());
}

// The first TAB-separated field of the trusted comment that starts with "version:", without that prefix.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view prefix = "version:";
    while (true) {
        auto const tab = trusted_comment.find('\t');
        auto const field = trusted_comment.substr(0, tab);
        if (field.starts_with(prefix))
            return field.substr(prefix.size());
        if (tab == std::string_view::npos)
            return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

bool is_same_version(std::string_view signed_text, std::string_view announced_text) {
    auto const signed_version = semver::Version::parse(without_leading_v(signed_text));
    auto const announced_version = semver::Version::parse(without_leading_v(announced_text));
    if (signed_version && announced_version)
        return *signed_version == *announced_version;
    return signed_text == announced_text;
}

} // namespace

Result<void> verify_signature(std::span<std::uint8_t const> data, Release const& release) {
    auto const key = TRY(minisign::PublicKey::parse(TRY(decode_minisign_text(release.pubkey))));
    auto const signature = TRY(minisign::Signature::parse(TRY(decode_minisign_text(release.signature))));
    TRY_VOID(minisign::verify(key, signature, data));

    // The trusted comment is covered by the signature, so a version named there cannot be changed by
    // whoever serves the manifest: it keeps an old signed archive from being announced as a newer one.
    auto const signed_text = signed_version(signature.trusted_comment);
    if (signed_text && !is_same_version(*signed_text, release.version))
        return make_error("The update was signed for version " + std::string(*signed_text) +
                          " but the update endpoint announced version " + release.version +
                          ". The endpoint response may have been tampered with to force installing a "
                          "different release.");
    return {};
}

} // namespace trellis::updater
