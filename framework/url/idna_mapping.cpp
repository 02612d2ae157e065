#include <memory>

#include <idn2.h>

#include <framework/url/code_points.h>
#include <framework/url/idna_mapping.h>
#include <framework/url/punycode.h>

namespace trellis::url {

namespace {

// The four code points whose status is deviation: nontransitional processing keeps them.
bool is_deviation(char32_t code_point) {
    return code_point == 0x00DF || code_point == 0x03C2 || code_point == 0x200C || code_point == 0x200D;
}

// libidn2 writes its result as A-labels; this gives back the Unicode text they stand for.
std::optional<std::u32string> decode_a_labels(std::string_view ascii) {
    std::u32string output;
    while (true) {
        std::size_t const dot = ascii.find('.');
        std::string_view const label = ascii.substr(0, dot);
        if (label.starts_with("xn--")) {
            auto decoded = punycode_decode(label.substr(4));
            if (!decoded)
                return std::nullopt;
            output += *decoded;
        } else {
            for (char const c : label)
                output.push_back(static_cast<unsigned char>(c));
        }
        if (dot == std::string_view::npos)
            return output;
        output.push_back('.');
        ascii.remove_prefix(dot + 1);
    }
}

} // namespace

std::optional<std::u32string> const& IdnaMapping::map(char32_t code_point) {
    auto found = m_mapped.find(code_point);
    if (found == m_mapped.end())
        found = m_mapped.emplace(code_point, look_up(code_point)).first;
    return found->second;
}

bool IdnaMapping::is_valid(char32_t code_point) {
    auto const& mapped = map(code_point);
    return mapped && mapped->size() == 1 && (*mapped)[0] == code_point;
}

std::optional<std::u32string> IdnaMapping::look_up(char32_t code_point) const {
    if (is_ascii(code_point))
        return std::u32string(1, to_ascii_lowercase(code_point));
    if (is_deviation(code_point))
        return std::u32string(1, code_point);

    // NOTE: libidn2 publishes its UTS 46 table only through whole-domain lookups, which add IDNA2008
    // rules that UTS 46 does not have (its DISALLOWED set, hyphen and length limits). Its transitional
    // mode maps by the table and skips those rules, and differs from nontransitional only for the
    // deviations handled above. The code point sits between two "0"s, which compose with nothing and
    // keep every label rule satisfied, and the "0"s are taken off again. libidn2's own STD3 flag is
    // left off: it drops code points that the rules would refuse.
    std::string probe = "0";
    append_utf8(probe, code_point);
    probe.push_back('0');
    uint8_t* raw_output = nullptr;
    int const status =
        idn2_lookup_u8(reinterpret_cast<uint8_t const*>(probe.c_str()), &raw_output, IDN2_TRANSITIONAL);
    std::unique_ptr<uint8_t, decltype(&idn2_free)> const output(raw_output, &idn2_free);
    if (status != IDN2_OK || !output)
        return std::nullopt;

    auto text = decode_a_labels(reinterpret_cast<char const*>(output.get()));
    if (!text || text->size() < 2 || text->front() != '0' || text->back() != '0')
        return std::nullopt;
    return text->substr(1, text->size() - 2);
}

} // namespace trellis::url
