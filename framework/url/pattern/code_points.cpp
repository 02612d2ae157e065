#include <framework/url/pattern/code_points.h>

namespace trellis::url::pattern {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the code point that starts at `position` and advances past it; a malformed sequence yields
// U+FFFD and advances past its longest valid beginning, so decoding never stalls.
char32_t decode_one(std::string_view utf8, std::size_t& position) {
    auto const lead = static_cast<unsigned char>(utf8[position]);
    ++position;
    if (lead < 0x80)
        return lead;

    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t lower = 0x80;
    char32_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2;
        code_point = lead & 0x0F;
        // Overlong forms and the surrogate range are not UTF-8.
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        return replacement_character;
    }

    for (std::size_t i = 0; i < length; ++i) {
        if (position >= utf8.size())
            return replacement_character;
        auto const byte = static_cast<unsigned char>(utf8[position]);
        if (!is_continuation(byte) || (i == 0 && (byte < lower || byte > upper)))
            return replacement_character;
        code_point = (code_point << 6) | (byte & 0x3F);
        ++position;
    }
    return code_point;
}

} // namespace

std::u32string to_code_points(std::string_view utf8) {
    std::u32string result;
    result.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size())
        result.push_back(decode_one(utf8, position));
    return result;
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

std::string to_utf8(std::u32string_view code_points) {
    std::string result;
    result.reserve(code_points.size());
    for (auto code_point : code_points)
        append_utf8(result, code_point);
    return result;
}

std::optional<char32_t> first_code_point(std::string_view utf8) {
    if (utf8.empty())
        return std::nullopt;
    std::size_t position = 0;
    return decode_one(utf8, position);
}

} // namespace trellis::url::pattern
