#include <cstdint>

#include <framework/url/code_points.h>
#include <src/lib/utf8_text.h>

namespace jyv {

using trellis::url::decode_utf8_code_point;

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto const decoded = decode_utf8_code_point(text);
        if (!decoded.well_formed)
            return false;
        text.remove_prefix(decoded.length);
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
        auto const decoded = decode_utf8_code_point(text);
        if (!decoded.well_formed || !is_white_space(decoded.code_point))
            break;
        text.remove_prefix(decoded.length);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point: continuation bytes are 10xxxxxx.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xc0) == 0x80)
            --start;
        auto const decoded = decode_utf8_code_point(text.substr(start));
        if (!decoded.well_formed || !is_white_space(decoded.code_point))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

} // namespace jyv
