#include <framework/url/code_points.h>
#include <framework/url/percent_encoding.h>

namespace trellis::url {

bool is_in_percent_encode_set(char32_t c, PercentEncodeSet set) {
    // URL Standard #c0-control-percent-encode-set
    if (is_c0_control(c) || c > '~')
        return true;
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    // URL Standard #fragment-percent-encode-set
    case PercentEncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    // URL Standard #query-percent-encode-set
    case PercentEncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    // URL Standard #special-query-percent-encode-set
    case PercentEncodeSet::SpecialQuery:
        return is_in_percent_encode_set(c, PercentEncodeSet::Query) || c == '\'';
    // URL Standard #path-percent-encode-set
    case PercentEncodeSet::Path:
        return is_in_percent_encode_set(c, PercentEncodeSet::Query) || c == '?' || c == '^' || c == '`' ||
               c == '{' || c == '}';
    // URL Standard #userinfo-percent-encode-set
    case PercentEncodeSet::Userinfo:
        return is_in_percent_encode_set(c, PercentEncodeSet::Path) || c == '/' || c == ':' || c == ';' ||
               c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|';
    // URL Standard #component-percent-encode-set
    case PercentEncodeSet::Component:
        return is_in_percent_encode_set(c, PercentEncodeSet::Userinfo) || (c >= '$' && c <= '&') ||
               c == '+' || c == ',';
    // URL Standard #application-x-www-form-urlencoded-percent-encode-set
    case PercentEncodeSet::ApplicationXWwwFormUrlencoded:
        return is_in_percent_encode_set(c, PercentEncodeSet::Component) || c == '!' ||
               (c >= '\'' && c <= ')') || c == '~';
    }
    return true;
}

void append_percent_encoded_byte(std::string& output, std::uint8_t byte) {
    static constexpr char upper_hex_digits[] = "0123456789ABCDEF";
    output.push_back('%');
    output.push_back(upper_hex_digits[byte >> 4]);
    output.push_back(upper_hex_digits[byte & 0xF]);
}

void append_utf8_percent_encoded(std::string& output, char32_t code_point, PercentEncodeSet set) {
    if (!is_in_percent_encode_set(code_point, set)) {
        // Only ASCII is ever left out of a set, so this is its one UTF-8 byte.
        output.push_back(static_cast<char>(code_point));
        return;
    }
    std::string bytes;
    append_utf8(bytes, code_point);
    for (char const byte : bytes)
        append_percent_encoded_byte(output, static_cast<std::uint8_t>(byte));
}

// URL Standard #string-percent-encode-after-encoding
std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set, SpaceAsPlus space_as_plus) {
    std::string output;
    output.reserve(input.size());
    for (char32_t const code_point : input) {
        // 5.3.1. A space becomes "+" when asked.
        if (space_as_plus == SpaceAsPlus::Yes && code_point == ' ') {
            output.push_back('+');
            continue;
        }
        // 5.3.2-5.3.5. Each byte of the UTF-8 encoding as itself, or percent-encoded when in the set.
        append_utf8_percent_encoded(output, code_point, set);
    }
    // NOTE: UTF-8 can encode every scalar value, so the encoder never reports an error to append.
    return output;
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set, SpaceAsPlus space_as_plus) {
    return utf8_percent_encode(utf8_decode_without_bom(input), set, space_as_plus);
}

std::string percent_decode(std::string_view input) {
    // 1. Start with no bytes.
    std::string output;
    output.reserve(input.size());
    // 2. Go through the input byte by byte.
    for (std::size_t index = 0; index < input.size(); ++index) {
        char const byte = input[index];
        // 2.1-2.2. Anything but "%" followed by two hex digits is copied.
        if (byte != '%' || index + 2 >= input.size() || !is_ascii_hex_digit(input[index + 1]) ||
            !is_ascii_hex_digit(input[index + 2])) {
            output.push_back(byte);
            continue;
        }
        // 2.3. The two hex digits give the byte, and are skipped.
        output.push_back(
            static_cast<char>(hex_digit_value(input[index + 1]) * 16 + hex_digit_value(input[index + 2])));
        index += 2;
    }
    // 3. Return the bytes.
    return output;
}

} // namespace trellis::url
