#include <cstdint>
#include <limits>

#include <framework/url/code_points.h>
#include <framework/url/punycode.h>

namespace trellis::url {

namespace {

// https://www.rfc-editor.org/rfc/rfc3492#section-5
constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;
constexpr char delimiter = '-';
constexpr std::uint32_t max_value = std::numeric_limits<std::uint32_t>::max();

// https://www.rfc-editor.org/rfc/rfc3492#section-6.1
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
    delta = first_time ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (((base - t_min + 1) * delta) / (delta + skew));
}

char encode_digit(std::uint32_t digit) {
    // 0-25 are "a" to "z", 26-35 are "0" to "9".
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 26);
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    return std::nullopt;
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias)
        return t_min;
    if (k >= bias + t_max)
        return t_max;
    return k - bias;
}

} // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
    if (input.size() >= max_value)
        return std::nullopt;
    std::string output;
    // Copy the basic code points first, then the delimiter if there were any.
    for (char32_t const c : input) {
        if (c < 0x80)
            output.push_back(static_cast<char>(c));
    }
    auto const basic_count = static_cast<std::uint32_t>(output.size());
    std::uint32_t handled = basic_count;
    if (basic_count > 0)
        output.push_back(delimiter);

    std::uint32_t n = initial_n;
    std::uint32_t delta = 0;
    std::uint32_t bias = initial_bias;
    auto const length = static_cast<std::uint32_t>(input.size());
    while (handled < length) {
        // The smallest code point not yet handled.
        std::uint32_t m = max_value;
        for (char32_t const c : input) {
            if (c >= n && c < m)
                m = c;
        }
        if (m - n > (max_value - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t const c : input) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            // Write delta as a generalized variable-length integer.
            std::uint32_t q = delta;
            for (std::uint32_t k = base;; k += base) {
                std::uint32_t const t = threshold(k, bias);
                if (q < t)
                    break;
                output.push_back(encode_digit(t + (q - t) % (base - t)));
                q = (q - t) / (base - t);
            }
            output.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic_count);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
    std::u32string output;
    // The basic code points are everything before the last delimiter. A delimiter with nothing before it
    // is no delimiter and fails below as a digit.
    std::size_t const last_delimiter = input.rfind(delimiter);
    std::size_t start = 0;
    if (last_delimiter != std::string_view::npos && last_delimiter > 0) {
        for (std::size_t index = 0; index < last_delimiter; ++index) {
            if (static_cast<unsigned char>(input[index]) >= 0x80)
                return std::nullopt;
            output.push_back(static_cast<unsigned char>(input[index]));
        }
        start = last_delimiter + 1;
    }

    std::uint32_t n = initial_n;
    std::uint32_t i = 0;
    std::uint32_t bias = initial_bias;
    std::size_t in = start;
    while (in < input.size()) {
        std::uint32_t const old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size())
                return std::nullopt;
            auto const digit = decode_digit(input[in++]);
            if (!digit)
                return std::nullopt;
            if (*digit > (max_value - i) / w)
                return std::nullopt;
            i += *digit * w;
            std::uint32_t const t = threshold(k, bias);
            if (*digit < t)
                break;
            if (w > max_value / (base - t))
                return std::nullopt;
            w *= base - t;
        }
        auto const points = static_cast<std::uint32_t>(output.size() + 1);
        bias = adapt(i - old_i, points, old_i == 0);
        if (i / points > max_value - n)
            return std::nullopt;
        n += i / points;
        i %= points;
        // A decoded code point must be a non-basic Unicode scalar value.
        if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return std::nullopt;
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

} // namespace trellis::url
