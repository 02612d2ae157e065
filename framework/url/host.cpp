#include <optional>
#include <vector>

#include <framework/url/code_points.h>
#include <framework/url/host.h>
#include <framework/url/idna.h>
#include <framework/url/percent_encoding.h>
#include <framework/url/validation_error.h>

namespace trellis::url {

namespace {

// Larger than any address part, so that numbers too long for 64 bits still fail the range checks.
constexpr std::uint64_t number_ceiling = std::uint64_t{1} << 40;

std::vector<std::string_view> strictly_split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t const dot = input.find('.');
        parts.push_back(input.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        input.remove_prefix(dot + 1);
    }
}

std::optional<unsigned> radix_digit_value(char c, unsigned radix) {
    if (!is_ascii_hex_digit(static_cast<unsigned char>(c)))
        return std::nullopt;
    unsigned const value = hex_digit_value(static_cast<unsigned char>(c));
    if (value >= radix)
        return std::nullopt;
    return value;
}

} // namespace

Result<std::string> parse_host(std::u32string_view input, IsOpaque is_opaque) {
    // 1. A bracketed host is an IPv6 address.
    if (!input.empty() && input.front() == '[') {
        // 1.1. It needs its closing bracket.
        if (input.size() < 2 || input.back() != ']')
            return failure(ValidationError::Ipv6Unclosed);
        // 1.2. The address is what the brackets hold.
        auto const address = TRY(parse_ipv6(input.substr(1, input.size() - 2)));
        return "[" + serialize_ipv6(address) + "]";
    }

    // 2. Hosts of URLs that are not special are opaque.
    if (is_opaque == IsOpaque::Yes)
        return parse_opaque_host(input);

    // 3. Assert: the input is not empty.
    if (input.empty())
        return failure(ValidationError::HostMissing);

    // 4. The domain is the percent-decoded input, read as UTF-8.
    std::u32string const domain = utf8_decode_without_bom(percent_decode(utf8_encode(input)));

    // 5-6. Domain to ASCII, without beStrict.
    std::string ascii_domain = TRY(domain_to_ascii(domain, BeStrict::No));

    // 7. A domain that ends in a number is an IPv4 address, or nothing.
    if (ends_in_a_number(ascii_domain))
        return serialize_ipv4(TRY(parse_ipv4(ascii_domain)));

    // 8. Otherwise it is the domain.
    return ascii_domain;
}

bool ends_in_a_number(std::string_view input) {
    // 1. Split on dots.
    auto parts = strictly_split_on_dots(input);

    // 2. A trailing dot does not count, unless it is all there is.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }

    // 3. Look at the last part.
    std::string_view const last = parts.back();

    // 4. Decimal digits are a number (even "09", which the IPv4 parser refuses later).
    if (!last.empty()) {
        bool all_digits = true;
        for (char const c : last)
            all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
        if (all_digits)
            return true;
    }

    // 5. So is anything the IPv4 number parser reads, which is "0x" and hex digits.
    // 6. Anything else is not.
    return parse_ipv4_number(last).has_value();
}

Result<std::pair<std::uint64_t, bool>> parse_ipv4_number(std::string_view input) {
    Error const not_a_number = failure(ValidationError::Ipv4NonNumericPart);

    // 1. Nothing is not a number.
    if (input.empty())
        return not_a_number;

    // 2-3. Decimal, unless a prefix says otherwise.
    bool validation_error = false;
    unsigned radix = 10;

    // 4. "0x" or "0X" is hexadecimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. A leading zero is octal.
    else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        radix = 8;
    }

    // 6. A bare prefix is zero.
    if (input.empty())
        return std::pair<std::uint64_t, bool>{0, true};

    // 7-8. Every code point is a digit of the radix; the value saturates so overlong numbers still
    //      compare as too large.
    std::uint64_t output = 0;
    for (char const c : input) {
        auto const digit = radix_digit_value(c, radix);
        if (!digit)
            return not_a_number;
        output = output * radix + *digit;
        if (output > number_ceiling)
            output = number_ceiling;
    }

    // 9. The number and whether it was written other than in decimal.
    return std::pair<std::uint64_t, bool>{output, validation_error};
}

Result<Ipv4Address> parse_ipv4(std::string_view input) {
    // 1. Split on dots.
    auto parts = strictly_split_on_dots(input);

    // 2. A trailing dot is dropped.
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();

    // 3. No more than four parts.
    if (parts.size() > 4)
        return failure(ValidationError::Ipv4TooManyParts);

    // 4-5. Each part is a number.
    std::vector<std::uint64_t> numbers;
    for (std::string_view const part : parts) {
        auto const result = parse_ipv4_number(part);
        if (!result)
            return failure(ValidationError::Ipv4NonNumericPart);
        numbers.push_back(result->first);
    }

    // 6-7. All parts but the last are bytes.
    for (std::size_t index = 0; index + 1 < numbers.size(); ++index) {
        if (numbers[index] > 255)
            return failure(ValidationError::Ipv4OutOfRangePart);
    }

    // 8. The last part fills the bytes that are left.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return failure(ValidationError::Ipv4OutOfRangePart);

    // 9-10. Start from the last part.
    std::uint64_t ipv4 = numbers.back();
    numbers.pop_back();

    // 11-12. The other parts are the leading bytes, in order.
    for (std::size_t counter = 0; counter < numbers.size(); ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));

    // 13. Done.
    return static_cast<Ipv4Address>(ipv4);
}

Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
    // 1-3. All zeros, at the first piece, with no compression seen.
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;

    // 4. A pointer into the input.
    std::size_t pointer = 0;
    auto const c = [&] { return pointer < input.size() ? input[pointer] : eof_code_point; };
    auto const remaining_starts_with = [&](char32_t expected) {
        return pointer + 1 < input.size() && input[pointer + 1] == expected;
    };

    // 5. A leading ":" must be "::".
    if (c() == ':') {
        // 5.1. A single ":" is an error.
        if (!remaining_starts_with(':'))
            return failure(ValidationError::Ipv6InvalidCompression);
        // 5.2-5.3. Skip it and remember where the compression is.
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }

    // 6. Read the pieces.
    while (c() != eof_code_point) {
        // 6.1. There are eight at most.
        if (piece_index == 8)
            return failure(ValidationError::Ipv6TooManyPieces);

        // 6.2. "::" marks the compression, once.
        if (c() == ':') {
            if (compress)
                return failure(ValidationError::Ipv6MultipleCompression);
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }

        // 6.3-6.4. Up to four hex digits.
        unsigned value = 0;
        unsigned length = 0;
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + hex_digit_value(c());
            ++pointer;
            ++length;
        }

        // 6.5. A "." means the digits begin an IPv4 address.
        if (c() == '.') {
            // 6.5.1. It needs digits before it.
            if (length == 0)
                return failure(ValidationError::Ipv4InIpv6InvalidCodePoint);
            // 6.5.2. Read them again as decimal.
            pointer -= length;
            // 6.5.3. It fills the last two pieces.
            if (piece_index > 6)
                return failure(ValidationError::Ipv4InIpv6TooManyPieces);
            // 6.5.4. Count the numbers.
            unsigned numbers_seen = 0;
            // 6.5.5. Read each number.
            while (c() != eof_code_point) {
                // 6.5.5.1. No value yet.
                std::optional<unsigned> ipv4_piece;
                // 6.5.5.2. Numbers after the first follow a "."; four at most.
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure(ValidationError::Ipv4InIpv6InvalidCodePoint);
                }
                // 6.5.5.3. A number starts with a digit.
                if (!is_ascii_digit(c()))
                    return failure(ValidationError::Ipv4InIpv6InvalidCodePoint);
                // 6.5.5.4. Decimal digits without a leading zero, up to 255.
                while (is_ascii_digit(c())) {
                    unsigned const number = c() - '0';
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return failure(ValidationError::Ipv4InIpv6InvalidCodePoint);
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return failure(ValidationError::Ipv4InIpv6OutOfRangePart);
                    ++pointer;
                }
                // 6.5.5.5. Shift the number into the piece.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6.5.5.6-6.5.5.7. Two numbers make a piece.
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // 6.5.6. Exactly four numbers.
            if (numbers_seen != 4)
                return failure(ValidationError::Ipv4InIpv6TooFewParts);
            // 6.5.7. The address ends here.
            break;
        }

        // 6.6. A ":" separates pieces and may not end the address.
        if (c() == ':') {
            ++pointer;
            if (c() == eof_code_point)
                return failure(ValidationError::Ipv6InvalidCodePoint);
        }
        // 6.7. Anything else is an error.
        else if (c() != eof_code_point) {
            return failure(ValidationError::Ipv6InvalidCodePoint);
        }

        // 6.8-6.9. Store the piece.
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }

    // 7. Move the pieces after the compression to the end.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Without compression all eight pieces are needed.
    else if (piece_index != 8) {
        return failure(ValidationError::Ipv6TooFewPieces);
    }

    // 9. Done.
    return address;
}

Result<std::string> parse_opaque_host(std::u32string_view input) {
    // 1. No forbidden host code point.
    for (char32_t const c : input) {
        if (is_forbidden_host_code_point(c))
            return failure(ValidationError::HostInvalidCodePoint);
    }
    // 2-3. Other code points that are not URL units are only validation errors.
    // 4. Percent-encode what is not ASCII or is a C0 control.
    return utf8_percent_encode(input, PercentEncodeSet::C0Control);
}

std::string serialize_ipv4(Ipv4Address address) {
    // 1-4. Four decimal bytes, most significant first, separated by dots.
    std::string output;
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            output.push_back('.');
    }
    return output;
}

namespace {

// URL Standard #find-the-ipv6-address-compressed-piece-index
std::optional<std::size_t> find_the_ipv6_address_compressed_piece_index(Ipv6Address const& address) {
    // 1-4. Only a run of two or more zeros is worth compressing.
    std::optional<std::size_t> longest_index;
    std::size_t longest_size = 1;
    std::optional<std::size_t> found_index;
    std::size_t found_size = 0;

    // 5. Find the first longest run of zero pieces.
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        if (address[piece_index] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index.reset();
            found_size = 0;
        } else {
            if (!found_index)
                found_index = piece_index;
            ++found_size;
        }
    }

    // 6. A run reaching the end counts too.
    if (found_size > longest_size)
        return found_index;

    // 7. Otherwise the longest run seen.
    return longest_index;
}

} // namespace

std::string serialize_ipv6(Ipv6Address const& address) {
    static constexpr char hex_digits[] = "0123456789abcdef";

    // 1-3. Find the run to compress.
    std::string output;
    auto const compress = find_the_ipv6_address_compressed_piece_index(address);
    bool ignore0 = false;

    // 4. Write each piece.
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        // 4.1-4.2. Skip the zeros of the compressed run.
        if (ignore0 && address[piece_index] == 0)
            continue;
        ignore0 = false;

        // 4.3. The compressed run becomes "::" (or ":" after the previous piece's separator).
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }

        // 4.4. The piece in lower-case hex without leading zeros.
        std::uint16_t const piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned const digit = (piece >> shift) & 0xF;
            if (digit == 0 && !started && shift != 0)
                continue;
            started = true;
            output.push_back(hex_digits[digit]);
        }

        // 4.5. A ":" after every piece but the last.
        if (piece_index != 7)
            output.push_back(':');
    }

    // 5. Done.
    return output;
}

} // namespace trellis::url
