#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace trellis::url {

// The UTS 46 mapping table (https://www.unicode.org/reports/tr46/#IDNA_Mapping_Table) for
// nontransitional processing, read out of libidn2, one code point at a time. Kept for one domain,
// so each code point costs libidn2 one call however often it is asked about. UseSTD3ASCIIRules is no
// part of the mapping: it restricts the ASCII of a label (see the validity criteria).
class IdnaMapping {
public:
    // What the code point maps to: itself when valid or a deviation, nothing when ignored; null when
    // disallowed.
    std::optional<std::u32string> const& map(char32_t code_point);

    // Whether the code point's status is valid or deviation.
    bool is_valid(char32_t code_point);

private:
    std::optional<std::u32string> look_up(char32_t code_point) const;

    std::unordered_map<char32_t, std::optional<std::u32string>> m_mapped;
};

} // namespace trellis::url
