#include <unicode/uchar.h>

#include <framework/url/code_points.h>
#include <framework/url/pattern/tokenizer.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #tokenizer
class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

    Result<std::vector<Token>> run();

private:
    void get_the_next_code_point();
    void seek_and_get_the_next_code_point(std::size_t index);
    void add_a_token(TokenType type, std::size_t next_position, std::size_t value_position,
                     std::size_t value_length);
    void add_a_token_with_default_length(TokenType type, std::size_t next_position,
                                         std::size_t value_position);
    void add_a_token_with_default_position_and_length(TokenType type);
    Result<void> process_a_tokenizing_error(std::size_t next_position, std::size_t value_position,
                                            std::string_view reason);
    Result<void> tokenize_a_name();
    Result<void> tokenize_a_regexp();

    std::u32string_view m_input;     // the pattern string as code points
    TokenizePolicy m_policy;         // whether an error fails or becomes an invalid-char token
    std::vector<Token> m_token_list; // the tokens found so far
    std::size_t m_index = 0;         // where the next token starts
    std::size_t m_next_index = 0;    // the code point after the current one
    char32_t m_code_point = 0;       // the code point read last
};

// URL Pattern Standard #tokenize
Result<std::vector<Token>> Tokenizer::run() {
    // 1-3. The input and policy are set when the tokenizer is made.
    // 4. Read the input one token at a time.
    while (m_index < m_input.size()) {
        // 4.1.
        seek_and_get_the_next_code_point(m_index);

        // 4.2. An asterisk is a wildcard or a modifier; the pattern parser decides which.
        if (m_code_point == U'*') {
            add_a_token_with_default_position_and_length(TokenType::Asterisk);
            continue;
        }

        // 4.3.
        if (m_code_point == U'+' || m_code_point == U'?') {
            add_a_token_with_default_position_and_length(TokenType::OtherModifier);
            continue;
        }

        // 4.4. A backslash escapes the code point after it; at the very end there is nothing to escape.
        if (m_code_point == U'\\') {
            if (m_index == m_input.size() - 1) {
                TRY_VOID(process_a_tokenizing_error(m_next_index, m_index, "a \"\\\" escapes nothing"));
                continue;
            }
            auto const escaped_index = m_next_index;
            get_the_next_code_point();
            add_a_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            continue;
        }

        // 4.5.
        if (m_code_point == U'{') {
            add_a_token_with_default_position_and_length(TokenType::Open);
            continue;
        }

        // 4.6.
        if (m_code_point == U'}') {
            add_a_token_with_default_position_and_length(TokenType::Close);
            continue;
        }

        // 4.7.
        if (m_code_point == U':') {
            TRY_VOID(tokenize_a_name());
            continue;
        }

        // 4.8.
        if (m_code_point == U'(') {
            TRY_VOID(tokenize_a_regexp());
            continue;
        }

        // 4.9.
        add_a_token_with_default_position_and_length(TokenType::Char);
    }

    // 5. The end token marks where the input stops.
    add_a_token_with_default_length(TokenType::End, m_index, m_index);

    // 6.
    return std::move(m_token_list);
}

// The steps under 4.7 of URL Pattern Standard #tokenize
Result<void> Tokenizer::tokenize_a_name() {
    // 4.7.1-2.
    auto name_position = m_next_index;
    auto const name_start = name_position;

    // 4.7.3. Take identifier code points for as long as they last.
    while (name_position < m_input.size()) {
        seek_and_get_the_next_code_point(name_position);
        auto const first_code_point = name_position == name_start;
        if (!is_a_valid_name_code_point(m_code_point, first_code_point))
            break;
        name_position = m_next_index;
    }

    // 4.7.4. A ":" with no name after it.
    if (name_position <= name_start)
        return process_a_tokenizing_error(name_start, m_index, "missing parameter name");

    // 4.7.5.
    add_a_token_with_default_length(TokenType::Name, name_position, name_start);
    return {};
}

// The steps under 4.8 of URL Pattern Standard #tokenize
Result<void> Tokenizer::tokenize_a_regexp() {
    // 4.8.1-4.
    std::size_t depth = 1;
    auto regexp_position = m_next_index;
    auto const regexp_start = regexp_position;

    // 4.8.5. Find the matching ")", allowing only non-capturing "(?" groups inside.
    while (regexp_position < m_input.size()) {
        // 4.8.5.1.
        seek_and_get_the_next_code_point(regexp_position);

        // 4.8.5.2.
        if (!is_ascii(m_code_point))
            return process_a_tokenizing_error(regexp_start, m_index,
                                              "non-ASCII code point in a regexp group");

        // 4.8.5.3. A group may not begin with "?", which would make it a lookaround or a named group.
        if (regexp_position == regexp_start && m_code_point == U'?')
            return process_a_tokenizing_error(regexp_start, m_index, "a regexp group starts with \"?\"");

        // 4.8.5.4. An escape keeps the next code point from closing or opening a group.
        if (m_code_point == U'\\') {
            if (regexp_position == m_input.size() - 1)
                return process_a_tokenizing_error(regexp_start, m_index, "a \"\\\" ends a regexp group");
            get_the_next_code_point();
            if (!is_ascii(m_code_point))
                return process_a_tokenizing_error(regexp_start, m_index,
                                                  "non-ASCII code point in a regexp group");
            regexp_position = m_next_index;
            continue;
        }

        // 4.8.5.5.
        if (m_code_point == U')') {
            --depth;
            if (depth == 0) {
                regexp_position = m_next_index;
                break;
            }
        }
        // 4.8.5.6. A nested group must be a non-capturing "(?" group.
        else if (m_code_point == U'(') {
            ++depth;
            if (regexp_position == m_input.size() - 1)
                return process_a_tokenizing_error(regexp_start, m_index, "unbalanced regexp group");
            auto const temporary_position = m_next_index;
            get_the_next_code_point();
            if (m_code_point != U'?')
                return process_a_tokenizing_error(regexp_start, m_index,
                                                  "a capturing group inside a regexp group");
            m_next_index = temporary_position;
        }

        // 4.8.5.7.
        regexp_position = m_next_index;
    }

    // 4.8.6 is the early returns above.
    // 4.8.7.
    if (depth != 0)
        return process_a_tokenizing_error(regexp_start, m_index, "unbalanced regexp group");

    // 4.8.8-9.
    auto const regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0)
        return process_a_tokenizing_error(regexp_start, m_index, "empty regexp group");

    // 4.8.10.
    add_a_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    return {};
}

// URL Pattern Standard #get-the-next-code-point
void Tokenizer::get_the_next_code_point() {
    m_code_point = m_input[m_next_index];
    ++m_next_index;
}

// URL Pattern Standard #seek-and-get-the-next-code-point
void Tokenizer::seek_and_get_the_next_code_point(std::size_t index) {
    m_next_index = index;
    get_the_next_code_point();
}

// URL Pattern Standard #add-a-token
void Tokenizer::add_a_token(TokenType type, std::size_t next_position, std::size_t value_position,
                            std::size_t value_length) {
    m_token_list.push_back(Token{type, m_index, utf8_encode(m_input.substr(value_position, value_length))});
    m_index = next_position;
}

// URL Pattern Standard #add-a-token-with-default-length
void Tokenizer::add_a_token_with_default_length(TokenType type, std::size_t next_position,
                                                std::size_t value_position) {
    add_a_token(type, next_position, value_position, next_position - value_position);
}

// URL Pattern Standard #add-a-token-with-default-position-and-length
void Tokenizer::add_a_token_with_default_position_and_length(TokenType type) {
    add_a_token_with_default_length(type, m_next_index, m_index);
}

// URL Pattern Standard #process-a-tokenizing-error
Result<void> Tokenizer::process_a_tokenizing_error(std::size_t next_position, std::size_t value_position,
                                                   std::string_view reason) {
    // 1.
    if (m_policy == TokenizePolicy::Strict)
        return Error{"Invalid pattern \"" + utf8_encode(m_input) + "\" at index " + std::to_string(m_index) +
                     ": " + std::string(reason)};
    // 2-3. Lenient: the offending code points become one invalid-char token.
    add_a_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return {};
}

} // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

bool is_a_valid_name_code_point(char32_t code_point, bool first) {
    auto const c = static_cast<UChar32>(code_point);
    // 1. IdentifierStart: ID_Start, "$" or "_".
    if (first)
        return code_point == U'$' || code_point == U'_' || u_hasBinaryProperty(c, UCHAR_ID_START);
    // 2. IdentifierPart: ID_Continue, "$", ZERO WIDTH NON-JOINER or ZERO WIDTH JOINER.
    return code_point == U'$' || code_point == 0x200C || code_point == 0x200D ||
           u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

std::string_view describe(TokenType type) {
    switch (type) {
    case TokenType::Open:
        return "\"{\"";
    case TokenType::Close:
        return "\"}\"";
    case TokenType::Regexp:
        return "regexp group";
    case TokenType::Name:
        return "named group";
    case TokenType::Char:
        return "character";
    case TokenType::EscapedChar:
        return "escaped character";
    case TokenType::OtherModifier:
        return "modifier";
    case TokenType::Asterisk:
        return "\"*\"";
    case TokenType::End:
        return "end of pattern";
    case TokenType::InvalidChar:
        return "invalid character";
    }
    return "token";
}

} // namespace trellis::url::pattern
