#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::url::pattern {

// URL Pattern Standard #token-type
enum class TokenType {
    Open,          // "{"
    Close,         // "}"
    Regexp,        // "(...)", a regular expression of ASCII code points
    Name,          // ":name", a name made of identifier code points
    Char,          // a code point with no pattern meaning
    EscapedChar,   // a code point after "\"
    OtherModifier, // "?" or "+"
    Asterisk,      // "*", a wildcard or a modifier
    End,           // the end of the pattern string
    InvalidChar,   // a code point that cannot stand where it stands (lenient tokenizing only)
};

// URL Pattern Standard #token
struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0; // position of the token's first code point in the pattern string
    std::string value;     // the code points the token stands for, in UTF-8; a name without ":", a regexp
                           // without its parentheses, an escaped code point without "\"

    bool operator==(Token const&) const = default;
};

// URL Pattern Standard #tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// URL Pattern Standard #tokenize
// Strict tokenizing fails at the first code point that cannot stand where it stands; lenient tokenizing
// turns it into an invalid-char token instead.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// URL Pattern Standard #is-a-valid-name-code-point
bool is_a_valid_name_code_point(char32_t code_point, bool first);

// A token's kind in words, for error messages.
std::string_view describe(TokenType type);

} // namespace trellis::url::pattern
