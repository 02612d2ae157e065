#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace jyv::test {

// A key pair made by the real minisign tool, without a password.
struct MinisignKey {
    std::filesystem::path secret_key;
    std::filesystem::path public_key;

    // The public-key file in base64, as the updater setting `pubkey` carries it.
    std::string public_key_base64() const;
};

MinisignKey generate_minisign_key(std::filesystem::path const& folder, std::string const& name);

enum class SignatureKind {
    Prehashed, // minisign's default: the BLAKE2b-512 hash of the file is signed
    Legacy,    // -l: the file itself is signed
};

// Signs `file` with minisign and gives the signature file's text. Without a trusted comment, minisign
// writes its default one (timestamp and file name).
std::string minisign_sign(MinisignKey const& key, std::filesystem::path const& file,
                          std::optional<std::string> const& trusted_comment = std::nullopt,
                          SignatureKind kind = SignatureKind::Prehashed);

} // namespace jyv::test
