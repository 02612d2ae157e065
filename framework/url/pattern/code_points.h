#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellis::url::pattern {

// The code points of UTF-8 text. A byte sequence that is not UTF-8 becomes U+FFFD, as a scalar value
// string would hold it.
std::u32string to_code_points(std::string_view utf8);

// UTF-8 for code points.
std::string to_utf8(std::u32string_view code_points);
void append_utf8(std::string& output, char32_t code_point);

// The first code point of UTF-8 text; none for empty text.
std::optional<char32_t> first_code_point(std::string_view utf8);

} // namespace trellis::url::pattern
