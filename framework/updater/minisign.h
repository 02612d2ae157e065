#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

// The text of a minisign public-key file: an untrusted comment line, then the base64 of the key
// record ("Ed", key id, Ed25519 public key).
struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};

    static Result<PublicKey> parse(std::string_view text);
};

enum class Algorithm {
    Legacy,    // "Ed": the data itself is signed
    Prehashed, // "ED": its BLAKE2b-512 hash is signed
};

// The text of a minisign signature file: an untrusted comment line, the base64 of the signature record
// (algorithm, key id, Ed25519 signature), the trusted comment line and the base64 of the global
// signature, which covers the signature and the trusted comment.
struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};

    static Result<Signature> parse(std::string_view text);
};

// Checks that `signature` was made over `data` with `key`, trusted comment included.
Result<void> verify(PublicKey const& key, Signature const& signature, std::span<std::uint8_t const> data);

} // namespace trellis::updater::minisign
