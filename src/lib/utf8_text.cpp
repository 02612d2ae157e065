#include <cstdint>
#include <optional>

#include <src/lib/utf8_text.h>

namespace jyv {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

} // namespace

// The code point that starts at `text[0]`, or nothing when the bytes there are not well-formed UTF-8.
static std::optional<Decoded> decode(std::string_view text) {
    auto const byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    auto const lead = byte(0);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length;
    char32_t code_point;
    char32_t minimum;
    if ((lead & 0xe0) == 0xc0) {
        length = 2, code_point = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code_point = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return std::nullopt;
        code_point = (code_point << 6) | (byte(i) & 0x3f);
    }
    if (code_point < minimum || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
        return std::nullopt;
    return Decoded{code_point, length};
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto const decoded = decode(text);
        if (!decoded)
            return false;
        text.remove_prefix(decoded->length);
    }
    return true;
}

static bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        auto const decoded = decode(text);
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point: continuation bytes are 10xxxxxx.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xc0) == 0x80)
            --start;
        auto const decoded = decode(text.substr(start));
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

} // namespace jyv
