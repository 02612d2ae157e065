#pragma once

#include <string>
#include <string_view>

namespace generator_support {

// A C++ string literal that spells `text` byte for byte.
std::string cpp_literal(std::string_view text);

} // namespace generator_support
