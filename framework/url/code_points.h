#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace trellis::url {

// Stands for the end of the input in the parsers; no decoded input ever holds it.
inline constexpr char32_t eof_code_point = 0xFFFF'FFFF;
inline constexpr char32_t replacement_character = 0xFFFD;

// One step of Encoding Standard #utf-8-decoder: the code point that the bytes at the start
// of `bytes` (not empty) stand for, and how many bytes it takes. A malformed sequence gives one U+FFFD for
// its longest start that could still have been well-formed (at least one byte), and `well_formed` false.
struct Utf8CodePoint {
    char32_t code_point;
    std::size_t length;
    bool well_formed;
};
Utf8CodePoint decode_utf8_code_point(std::string_view bytes);

// Encoding Standard #utf-8-decode-without-bom
// Every malformed sequence becomes one U+FFFD; a leading byte order mark is kept.
std::u32string utf8_decode_without_bom(std::string_view bytes);

// Encoding Standard #utf-8-encode
void append_utf8(std::string& output, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper_alpha(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower_alpha(char32_t c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii(char32_t c) {
    return c < 0x80;
}
constexpr char32_t to_ascii_lowercase(char32_t c) {
    return is_ascii_upper_alpha(c) ? c + ('a' - 'A') : c;
}
constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
constexpr bool is_c0_control_or_space(char32_t c) {
    return is_c0_control(c) || c == ' ';
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// The value of an ASCII hex digit; the caller has checked it is one.
constexpr unsigned hex_digit_value(char32_t c) {
    if (is_ascii_digit(c))
        return c - '0';
    return to_ascii_lowercase(c) - 'a' + 10;
}

// URL Standard #url-code-points
bool is_url_code_point(char32_t c);

// URL Standard #forbidden-host-code-point
bool is_forbidden_host_code_point(char32_t c);

// URL Standard #forbidden-domain-code-point
bool is_forbidden_domain_code_point(char32_t c);

template <typename Char>
bool is_ascii_string(std::basic_string_view<Char> text) {
    for (Char const c : text) {
        if (!is_ascii(static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c))))
            return false;
    }
    return true;
}

// URL Standard #windows-drive-letter
template <typename Char>
bool is_windows_drive_letter(std::basic_string_view<Char> text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<char32_t>(text[0])) &&
           (text[1] == ':' || text[1] == '|');
}

// URL Standard #normalized-windows-drive-letter
template <typename Char>
bool is_normalized_windows_drive_letter(std::basic_string_view<Char> text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// URL Standard #start-with-a-windows-drive-letter
bool starts_with_a_windows_drive_letter(std::u32string_view text);

} // namespace trellis::url
