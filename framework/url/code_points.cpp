#include <framework/url/code_points.h>

namespace trellis::url {

// Encoding Standard #utf-8-decoder
Utf8CodePoint decode_utf8_code_point(std::string_view bytes) {
    unsigned const lead = static_cast<unsigned char>(bytes[0]);
    if (lead <= 0x7F)
        return {lead, 1, true};
    std::size_t bytes_needed = 0;
    char32_t code_point = 0;
    // The first continuation byte's range is narrower after E0, ED, F0 and F4, which would otherwise
    // spell overlong forms, surrogates or code points past U+10FFFF.
    unsigned lower_boundary = 0x80;
    unsigned upper_boundary = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes_needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0)
            lower_boundary = 0xA0;
        if (lead == 0xED)
            upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = lead & 0xF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            lower_boundary = 0x90;
        if (lead == 0xF4)
            upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = lead & 0x7;
    } else {
        return {replacement_character, 1, false};
    }
    for (std::size_t bytes_seen = 1; bytes_seen <= bytes_needed; ++bytes_seen) {
        // The input ends early, or a byte starts something new: it is read again after the error for what
        // came before.
        if (bytes_seen == bytes.size())
            return {replacement_character, bytes_seen, false};
        unsigned const byte = static_cast<unsigned char>(bytes[bytes_seen]);
        if (byte < lower_boundary || byte > upper_boundary)
            return {replacement_character, bytes_seen, false};
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {code_point, bytes_needed + 1, true};
}

std::u32string utf8_decode_without_bom(std::string_view bytes) {
    std::u32string output;
    output.reserve(bytes.size());
    while (!bytes.empty()) {
        auto const decoded = decode_utf8_code_point(bytes);
        output.push_back(decoded.code_point);
        bytes.remove_prefix(decoded.length);
    }
    return output;
}

void append_utf8(std::string& output, char32_t code_point) {
    if (code_point < 0x80) {
        output.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        output.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        output.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        output.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view code_points) {
    std::string output;
    output.reserve(code_points.size());
    for (char32_t const code_point : code_points)
        append_utf8(output, code_point);
    return output;
}

bool is_url_code_point(char32_t c) {
    if (is_ascii_alphanumeric(c))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        break;
    }
    if (c < 0xA0 || c > 0x10FFFD)
        return false;
    bool const is_surrogate = c >= 0xD800 && c <= 0xDFFF;
    bool const is_noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return !is_surrogate && !is_noncharacter;
}

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}

bool starts_with_a_windows_drive_letter(std::u32string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    if (text.size() == 2)
        return true;
    char32_t const third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

} // namespace trellis::url
