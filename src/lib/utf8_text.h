#pragma once

#include <string_view>

namespace jyv {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `text` without the characters of the Unicode White_Space property at both ends. `text` must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view text);

} // namespace jyv
