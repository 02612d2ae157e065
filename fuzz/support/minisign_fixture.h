#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <framework/updater/release.h>

namespace jyv::fuzz {

// A key pair was made once with the minisign tool and its secret key thrown away; the seeds of the
// minisign targets are its public key and its signatures over signed_data, so that mutated inputs reach
// the verification.
inline constexpr std::string_view minisign_public_key =
    "untrusted comment: minisign public key 1FF20079637BE74B\n"
    "RWRL53tjeQDyH4K4x/V8arTjxH9hzZzJAdc9TFGS2259MknTmdgmkffE\n";

// Signed with the trusted comment "timestamp:1765886400\tfile:JYV.app.tar.gz\tversion:1.2.3".
inline constexpr std::string_view minisign_signature =
    "untrusted comment: signature from minisign secret key\n"
    "RURL53tjeQDyH7aT3jbmvpKF+c/vMyyQlhszZMmADex/gTKONJ1V0s6IflMoPl/DMiX2cF9TGNL3FV6OY4MjHxwsuZvXOZ3b/ws=\n"
    "trusted comment: timestamp:1765886400\tfile:JYV.app.tar.gz\tversion:1.2.3\n"
    "ZJ0dd2BH/53wjexo9UZ4iRxKaAXzvdT/4NM0DCzhYmcNMmwbVeZw3yLU6sc05x8lJJDiLwEFzV3p97IdDBxOAA==\n";

inline constexpr std::string_view signed_data = "JYV.app release archive bytes\n";

inline std::span<std::uint8_t const> signed_bytes() {
    return {reinterpret_cast<std::uint8_t const*>(signed_data.data()), signed_data.size()};
}

// A release of version 1.2.3 whose signature and key are the base64 of the files' texts given.
trellis::updater::Release release_with(std::string_view signature_file, std::string_view public_key_file);

} // namespace jyv::fuzz
