#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellis::url {

// https://www.rfc-editor.org/rfc/rfc3492#section-6.3: the Punycode form of a label, without "xn--".
// Nothing when the label is too long for the encoder's integers.
std::optional<std::string> punycode_encode(std::u32string_view input);

// https://www.rfc-editor.org/rfc/rfc3492#section-6.2: the label that Punycode text (without "xn--")
// stands for. Nothing for malformed text, overflow, or a result that is not a Unicode scalar value.
std::optional<std::u32string> punycode_decode(std::string_view input);

} // namespace trellis::url
