#pragma once

#include <string>
#include <string_view>

namespace jyv::fuzz {

// Standard base64 with padding, written by libsodium, which the code under test does not use to read.
std::string to_base64(std::string_view bytes);

} // namespace jyv::fuzz
