#include <cstdio>

#include <tools/generator_support/cpp_literal.h>

namespace generator_support {

std::string cpp_literal(std::string_view text) {
    std::string literal = "\"";
    for (unsigned char const byte : text) {
        if (byte == '"' || byte == '\\') {
            literal += '\\';
            literal += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f || byte == '?') {
            // Octal escapes end after three digits, unlike hex ones, so no following character can be
            // read into one; "?" would otherwise risk a trigraph.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        } else {
            literal += static_cast<char>(byte);
        }
    }
    return literal + "\"";
}

} // namespace generator_support
