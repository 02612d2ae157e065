#include <algorithm>
#include <vector>

#include <sodium.h>

#include <framework/updater/base64.h>
#include <framework/updater/minisign.h>

namespace trellis::updater::minisign {

namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view untrusted_comment_prefix = "untrusted comment:";
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The file has `count` meaningful lines; anything after them may only be blank.
Result<std::vector<std::string_view>> meaningful_lines(std::string_view text, std::size_t count) {
    auto lines = split_lines(text);
    if (lines.size() < count || !std::all_of(lines.begin() + count, lines.end(), is_blank) ||
        !lines[0].starts_with(untrusted_comment_prefix))
        return make_error(std::string(invalid_encoding));
    lines.resize(count);
    return lines;
}

// A base64 line of the file that must hold exactly `size` bytes.
template <std::size_t size>
Result<std::array<std::uint8_t, size>> decode_record(std::string_view line) {
    auto const first = line.find_first_not_of(" \t");
    auto const last = line.find_last_not_of(" \t");
    auto const trimmed =
        first == std::string_view::npos ? std::string_view() : line.substr(first, last - first + 1);
    auto const bytes = decode_base64(trimmed);
    if (!bytes || bytes->size() != size)
        return make_error(std::string(invalid_encoding));
    std::array<std::uint8_t, size> record{};
    std::copy(bytes->begin(), bytes->end(), record.begin());
    return record;
}

bool starts_with_algorithm(std::span<std::uint8_t const> record, std::string_view algorithm) {
    return record[0] == static_cast<std::uint8_t>(algorithm[0]) &&
           record[1] == static_cast<std::uint8_t>(algorithm[1]);
}

Result<void> ensure_sodium() {
    static int const status = sodium_init();
    if (status < 0)
        return make_error("Could not initialise the signature library");
    return {};
}

bool verify_detached(std::array<std::uint8_t, 64> const& signature, std::span<std::uint8_t const> message,
                     std::array<std::uint8_t, 32> const& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

std::array<std::uint8_t, crypto_generichash_BYTES_MAX> blake2b_512(std::span<std::uint8_t const> data) {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    crypto_generichash_update(&state, data.data(), data.size());
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

} // namespace

Result<PublicKey> PublicKey::parse(std::string_view text) {
    auto const lines = TRY(meaningful_lines(text, 2));
    auto const record = TRY(decode_record<42>(lines[1]));
    // A public key has one algorithm only; the hashing variant is a property of each signature.
    if (!starts_with_algorithm(record, "Ed"))
        return make_error("Unexpected signature algorithm");
    PublicKey key;
    std::copy_n(record.begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(record.begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<Signature> Signature::parse(std::string_view text) {
    auto const lines = TRY(meaningful_lines(text, 4));
    auto const record = TRY(decode_record<74>(lines[1]));
    if (!lines[2].starts_with(trusted_comment_prefix))
        return make_error(std::string(invalid_encoding));
    Signature signature;
    signature.global_signature = TRY(decode_record<64>(lines[3]));

    if (starts_with_algorithm(record, "Ed"))
        signature.algorithm = Algorithm::Legacy;
    else if (starts_with_algorithm(record, "ED"))
        signature.algorithm = Algorithm::Prehashed;
    else
        return make_error("This signature algorithm is not supported by this implementation");
    std::copy_n(record.begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(record.begin() + 10, signature.signature.size(), signature.signature.begin());
    signature.trusted_comment = std::string(lines[2].substr(trusted_comment_prefix.size()));
    return signature;
}

Result<void> verify(PublicKey const& key, Signature const& signature, std::span<std::uint8_t const> data) {
    TRY_VOID(ensure_sodium());
    if (key.key_id != signature.key_id)
        return make_error("The signature was created with a different key than the one provided");

    bool data_verified = false;
    if (signature.algorithm == Algorithm::Prehashed)
        data_verified = verify_detached(signature.signature, blake2b_512(data), key.key);
    else
        data_verified = verify_detached(signature.signature, data, key.key);

    // The trusted comment is bound to this signature by the global signature over both.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (!data_verified || !verify_detached(signature.global_signature, signed_comment, key.key))
        return make_error("The signature verification failed");
    return {};
}

} // namespace trellis::updater::minisign
