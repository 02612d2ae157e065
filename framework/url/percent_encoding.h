#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trellis::url {

// URL Standard #c0-control-percent-encode-set and the sets built on it: every set holds
// the C0 controls and all code points above "~", and adds ASCII punctuation of its own.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    ApplicationXWwwFormUrlencoded,
};

enum class SpaceAsPlus { No, Yes };

bool is_in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// URL Standard #percent-encode: "%" and two upper-case hex digits.
void append_percent_encoded_byte(std::string& output, std::uint8_t byte);

// URL Standard #utf-8-percent-encode, appending to `output`.
void append_utf8_percent_encoded(std::string& output, char32_t code_point, PercentEncodeSet set);

// URL Standard #string-utf-8-percent-encode (percent-encode after encoding with UTF-8).
std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);
// The same for UTF-8 text; malformed bytes are read as U+FFFD first.
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// URL Standard #percent-decode, on bytes; a "%" without two hex digits stays.
std::string percent_decode(std::string_view input);

} // namespace trellis::url
