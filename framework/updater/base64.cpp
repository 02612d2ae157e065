#include <string>

#include <framework/updater/base64.h>

namespace trellis::updater {

namespace {

constexpr int invalid_symbol = -1;

int symbol_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return invalid_symbol;
}

std::string symbol_at(std::string_view text, std::size_t offset) {
    return std::to_string(static_cast<unsigned char>(text[offset])) + " at offset " + std::to_string(offset);
}

} // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Only the trailing run of "=" is padding; an "=" anywhere before it is an invalid symbol.
    auto const last_data_symbol = text.find_last_not_of('=');
    std::size_t const data_length = last_data_symbol == std::string_view::npos ? 0 : last_data_symbol + 1;
    for (std::size_t offset = 0; offset < data_length; ++offset) {
        if (symbol_value(text[offset]) == invalid_symbol)
            return make_error("Invalid base64 symbol " + symbol_at(text, offset));
    }
    // One symbol carries 6 bits, too few for a byte, so a lone last symbol can never be valid.
    if (data_length % 4 == 1)
        return make_error("Invalid base64 input length");
    auto const padding = text.size() - data_length;
    if (padding != (4 - data_length % 4) % 4)
        return make_error("Invalid padding");

    std::vector<std::uint8_t> bytes;
    bytes.reserve(data_length * 3 / 4);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (std::size_t offset = 0; offset < data_length; ++offset) {
        bits = (bits << 6) | static_cast<std::uint32_t>(symbol_value(text[offset]));
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bit_count));
            bits &= (1u << bit_count) - 1;
        }
    }
    // The bits left over after the last byte must be zero, or two texts would decode to the same bytes.
    if (bits != 0)
        return make_error("Invalid base64 last symbol " + symbol_at(text, data_length - 1));
    return bytes;
}

} // namespace trellis::updater
