#include <cstdlib>
#include <memory>

#include <unictype.h>
#include <uninorm.h>

#include <framework/url/idna_validity.h>

namespace trellis::url {

std::optional<std::u32string> to_nfc(std::u32string_view text) {
    if (text.empty())
        return std::u32string();
    std::size_t length = 0;
    uint32_t* raw = u32_normalize(UNINORM_NFC, reinterpret_cast<uint32_t const*>(text.data()), text.size(),
                                  nullptr, &length);
    std::unique_ptr<uint32_t, decltype(&std::free)> const normalized(raw, &std::free);
    if (!normalized)
        return std::nullopt;
    return std::u32string(reinterpret_cast<char32_t const*>(normalized.get()), length);
}

bool begins_with_combining_mark(std::u32string_view label) {
    return !label.empty() && uc_is_general_category(label.front(), UC_CATEGORY_M);
}

namespace {

constexpr char32_t zero_width_non_joiner = 0x200C;
constexpr char32_t zero_width_joiner = 0x200D;

bool is_virama(char32_t code_point) {
    return uc_combining_class(code_point) == UC_CCC_VR;
}

bool joins_to_the_right(char32_t code_point) {
    int const type = uc_joining_type(code_point);
    return type == UC_JOINING_TYPE_L || type == UC_JOINING_TYPE_D;
}

bool joins_to_the_left(char32_t code_point) {
    int const type = uc_joining_type(code_point);
    return type == UC_JOINING_TYPE_R || type == UC_JOINING_TYPE_D;
}

bool is_transparent(char32_t code_point) {
    return uc_joining_type(code_point) == UC_JOINING_TYPE_T;
}

// The ZERO WIDTH NON-JOINER at `index`: after a virama, or inside a cursive join, read as
// (L|D) T* ZWNJ T* (R|D).
bool zwnj_is_allowed(std::u32string_view label, std::size_t index) {
    if (index > 0 && is_virama(label[index - 1]))
        return true;
    std::size_t before = index;
    while (before > 0 && is_transparent(label[before - 1]))
        --before;
    if (before == 0 || !joins_to_the_right(label[before - 1]))
        return false;
    std::size_t after = index + 1;
    while (after < label.size() && is_transparent(label[after]))
        ++after;
    return after < label.size() && joins_to_the_left(label[after]);
}

} // namespace

bool satisfies_contextj_rules(std::u32string_view label) {
    for (std::size_t index = 0; index < label.size(); ++index) {
        if (label[index] == zero_width_non_joiner && !zwnj_is_allowed(label, index))
            return false;
        if (label[index] == zero_width_joiner && (index == 0 || !is_virama(label[index - 1])))
            return false;
    }
    return true;
}

bool has_right_to_left_code_point(std::u32string_view label) {
    for (char32_t const code_point : label) {
        int const bidi_class = uc_bidi_class(code_point);
        if (bidi_class == UC_BIDI_R || bidi_class == UC_BIDI_AL || bidi_class == UC_BIDI_AN)
            return true;
    }
    return false;
}

bool satisfies_bidi_rule(std::u32string_view label) {
    // NOTE: an empty label has no direction to check; only the root label of a domain is empty in
    // practice, and the rule speaks of the characters a label has.
    if (label.empty())
        return true;

    // 1. The first character is L, R or AL; R and AL make a right-to-left label.
    int const first = uc_bidi_class(label.front());
    if (first != UC_BIDI_L && first != UC_BIDI_R && first != UC_BIDI_AL)
        return false;
    bool const right_to_left = first != UC_BIDI_L;

    // 3 and 6. The last character that is not NSM decides how the label may end.
    std::size_t end = label.size();
    while (end > 0 && uc_bidi_class(label[end - 1]) == UC_BIDI_NSM)
        --end;
    if (end == 0)
        return false;
    int const last = uc_bidi_class(label[end - 1]);

    bool has_european_number = false;
    bool has_arabic_number = false;
    for (char32_t const code_point : label) {
        switch (uc_bidi_class(code_point)) {
        case UC_BIDI_L:
            // 5. Left-to-right characters belong only in a left-to-right label.
            if (right_to_left)
                return false;
            break;
        case UC_BIDI_R:
        case UC_BIDI_AL:
            if (!right_to_left)
                return false;
            break;
        case UC_BIDI_AN:
            // 2 and 5. Arabic digits belong only in a right-to-left label.
            if (!right_to_left)
                return false;
            has_arabic_number = true;
            break;
        case UC_BIDI_EN:
            has_european_number = true;
            break;
        case UC_BIDI_ES:
        case UC_BIDI_CS:
        case UC_BIDI_ET:
        case UC_BIDI_ON:
        case UC_BIDI_BN:
        case UC_BIDI_NSM:
            break;
        default:
            // 2 and 5. No other class is allowed in either direction.
            return false;
        }
    }

    if (right_to_left) {
        // 3. A right-to-left label ends in R, AL, EN or AN.
        if (last != UC_BIDI_R && last != UC_BIDI_AL && last != UC_BIDI_EN && last != UC_BIDI_AN)
            return false;
        // 4. European and Arabic digits are never mixed.
        return !(has_european_number && has_arabic_number);
    }
    // 6. A left-to-right label ends in L or EN.
    return last == UC_BIDI_L || last == UC_BIDI_EN;
}

} // namespace trellis::url
