#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellis::url {

// Unicode Normalization Form C (https://www.unicode.org/reports/tr15/); null when libunistring fails
// (out of memory, or a code point that is not a scalar value).
std::optional<std::u32string> to_nfc(std::u32string_view text);

// Whether the text begins with a code point of General_Category Mark.
bool begins_with_combining_mark(std::u32string_view label);

// https://www.rfc-editor.org/rfc/rfc5892#appendix-A.1 and A.2: every ZERO WIDTH NON-JOINER and ZERO
// WIDTH JOINER in the label stands where its contextual rule allows it.
bool satisfies_contextj_rules(std::u32string_view label);

// Whether the label holds a code point of Bidi_Class R, AL or AN; a domain with such a label is a
// Bidi domain name (https://www.rfc-editor.org/rfc/rfc5893#section-2).
bool has_right_to_left_code_point(std::u32string_view label);

// https://www.rfc-editor.org/rfc/rfc5893#section-2: the six conditions of the Bidi Rule.
bool satisfies_bidi_rule(std::u32string_view label);

} // namespace trellis::url
