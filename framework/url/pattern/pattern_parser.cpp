#include <algorithm>

#include <framework/url/code_points.h>
#include <framework/url/pattern/pattern_parser.h>
#include <framework/url/pattern/tokenizer.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #pattern-parser
class PatternParser {
public:
    PatternParser(EncodingCallback encoding_callback, std::string segment_wildcard_regexp)
        : m_encoding_callback(encoding_callback),
          m_segment_wildcard_regexp(std::move(segment_wildcard_regexp)) {}

    Result<std::vector<Part>> run(std::string_view input, PatternOptions const& options);

private:
    Token const* try_to_consume_a_token(TokenType type);
    Token const* try_to_consume_a_modifier_token();
    Token const* try_to_consume_a_regexp_or_wildcard_token(Token const* name_token);
    Result<void> consume_a_required_token(TokenType type);
    std::string consume_text();
    Result<void> maybe_add_a_part_from_the_pending_fixed_value();
    Result<void> add_a_part(std::string const& prefix, Token const* name_token,
                            Token const* regexp_or_wildcard_token, std::string const& suffix,
                            Token const* modifier_token);
    bool is_a_duplicate_name(std::string_view name) const;

    std::string m_input;                   // the pattern string, for error messages
    EncodingCallback m_encoding_callback;  // validates and encodes fixed text
    std::string m_segment_wildcard_regexp; // what a group without a regexp of its own matches
    std::vector<Token> m_token_list;       // the strictly tokenized pattern string
    std::vector<Part> m_part_list;         // the parts found so far
    std::string m_pending_fixed_value;     // fixed text waiting to become a part of its own
    std::size_t m_index = 0;               // the next token to look at
    std::size_t m_next_numeric_name = 0;   // the name of the next group without a name
};

// URL Pattern Standard #parse-a-pattern-string
Result<std::vector<Part>> PatternParser::run(std::string_view input, PatternOptions const& options) {
    // 1 happened when the parser was made.
    m_input = std::string(input);
    // 2.
    m_token_list = TRY(tokenize(utf8_decode_without_bom(input), TokenizePolicy::Strict));

    // 3. Each round takes one group with what belongs to it, or one piece of fixed text.
    while (m_index < m_token_list.size()) {
        // 3.1-3.3. Look for <prefix char><name><regexp><modifier>, any of which may be missing.
        auto const* char_token = try_to_consume_a_token(TokenType::Char);
        auto const* name_token = try_to_consume_a_token(TokenType::Name);
        auto const* regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);

        // 3.4. A group: add its part at once.
        if (name_token || regexp_or_wildcard_token) {
            // 3.4.1-2.
            std::string prefix = char_token ? char_token->value : std::string();
            // 3.4.3. Only the options' prefix code point is a group's automatic prefix; any other code
            // point before the group is plain fixed text.
            if (!prefix.empty() && prefix != options.prefix_code_point) {
                m_pending_fixed_value += prefix;
                prefix.clear();
            }
            // 3.4.4-6.
            TRY_VOID(maybe_add_a_part_from_the_pending_fixed_value());
            auto const* modifier_token = try_to_consume_a_modifier_token();
            TRY_VOID(add_a_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
            // 3.4.7.
            continue;
        }

        // 3.5-3.7. No group: gather fixed text for as long as it lasts.
        auto const* fixed_token = char_token;
        if (!fixed_token)
            fixed_token = try_to_consume_a_token(TokenType::EscapedChar);
        if (fixed_token) {
            m_pending_fixed_value += fixed_token->value;
            continue;
        }

        // 3.8-3.9. Look for <open><prefix text><name><regexp><suffix text><close><modifier>.
        auto const* open_token = try_to_consume_a_token(TokenType::Open);
        if (open_token) {
            auto const prefix = consume_text();
            name_token = try_to_consume_a_token(TokenType::Name);
            regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);
            auto const suffix = consume_text();
            TRY_VOID(consume_a_required_token(TokenType::Close));
            auto const* modifier_token = try_to_consume_a_modifier_token();
            TRY_VOID(add_a_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
            continue;
        }

        // 3.10-3.11. Nothing else may follow but the end.
        TRY_VOID(maybe_add_a_part_from_the_pending_fixed_value());
        TRY_VOID(consume_a_required_token(TokenType::End));
    }

    // 4.
    return std::move(m_part_list);
}

// URL Pattern Standard #try-to-consume-a-token
Token const* PatternParser::try_to_consume_a_token(TokenType type) {
    // 1. The end token stops every round before the index could run past the list.
    if (m_index >= m_token_list.size())
        return nullptr;
    // 2-5.
    auto const& next_token = m_token_list[m_index];
    if (next_token.type != type)
        return nullptr;
    ++m_index;
    return &next_token;
}

// URL Pattern Standard #try-to-consume-a-modifier-token
Token const* PatternParser::try_to_consume_a_modifier_token() {
    if (auto const* token = try_to_consume_a_token(TokenType::OtherModifier))
        return token;
    return try_to_consume_a_token(TokenType::Asterisk);
}

// URL Pattern Standard #try-to-consume-a-regexp-or-wildcard-token
Token const* PatternParser::try_to_consume_a_regexp_or_wildcard_token(Token const* name_token) {
    // 1-2. After a name, "*" is a modifier, not a wildcard.
    auto const* token = try_to_consume_a_token(TokenType::Regexp);
    if (!name_token && !token)
        token = try_to_consume_a_token(TokenType::Asterisk);
    return token;
}

// URL Pattern Standard #consume-a-required-token
Result<void> PatternParser::consume_a_required_token(TokenType type) {
    if (try_to_consume_a_token(type))
        return {};
    auto const& found = m_token_list[std::min(m_index, m_token_list.size() - 1)];
    auto const shows_its_value = found.type != TokenType::Open && found.type != TokenType::Close &&
                                 found.type != TokenType::Asterisk && found.type != TokenType::End;
    return Error{"Invalid pattern \"" + m_input + "\" at index " + std::to_string(found.index) +
                 ": expected " + std::string(describe(type)) + " but found " +
                 std::string(describe(found.type)) + (shows_its_value ? " \"" + found.value + "\"" : "")};
}

// URL Pattern Standard #consume-text
std::string PatternParser::consume_text() {
    std::string result;
    while (true) {
        auto const* token = try_to_consume_a_token(TokenType::Char);
        if (!token)
            token = try_to_consume_a_token(TokenType::EscapedChar);
        if (!token)
            break;
        result += token->value;
    }
    return result;
}

// URL Pattern Standard #maybe-add-a-part-from-the-pending-fixed-value
Result<void> PatternParser::maybe_add_a_part_from_the_pending_fixed_value() {
    // 1.
    if (m_pending_fixed_value.empty())
        return {};
    // 2-5.
    auto encoded_value = TRY(m_encoding_callback(m_pending_fixed_value));
    m_pending_fixed_value.clear();
    m_part_list.push_back(
        Part{PartType::FixedText, std::move(encoded_value), PartModifier::None, "", "", ""});
    return {};
}

// URL Pattern Standard #add-a-part
Result<void> PatternParser::add_a_part(std::string const& prefix, Token const* name_token,
                                       Token const* regexp_or_wildcard_token, std::string const& suffix,
                                       Token const* modifier_token) {
    // 1-2.
    auto modifier = PartModifier::None;
    if (modifier_token) {
        if (modifier_token->value == "?")
            modifier = PartModifier::Optional;
        else if (modifier_token->value == "*")
            modifier = PartModifier::ZeroOrMore;
        else if (modifier_token->value == "+")
            modifier = PartModifier::OneOrMore;
    }

    // 3. A bare "{text}" is fixed text that joins the text around it.
    if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
        m_pending_fixed_value += prefix;
        return {};
    }

    // 4.
    TRY_VOID(maybe_add_a_part_from_the_pending_fixed_value());

    // 5. A "{text}" with a modifier stands alone as a fixed-text part.
    if (!name_token && !regexp_or_wildcard_token) {
        // 5.1. The suffix is empty here: with no group in between, the prefix took all the text.
        // 5.2-5.5.
        if (prefix.empty())
            return {};
        auto encoded_value = TRY(m_encoding_callback(prefix));
        m_part_list.push_back(Part{PartType::FixedText, std::move(encoded_value), modifier, "", "", ""});
        return {};
    }

    // 6-9. Turn the token into a regular expression first, so that "(.*)" and "*" make the same part.
    std::string regexp_value;
    if (!regexp_or_wildcard_token)
        regexp_value = m_segment_wildcard_regexp;
    else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
        regexp_value = full_wildcard_regexp_value;
    else
        regexp_value = regexp_or_wildcard_token->value;

    // 10-12.
    auto type = PartType::Regexp;
    if (regexp_value == m_segment_wildcard_regexp) {
        type = PartType::SegmentWildcard;
        regexp_value.clear();
    } else if (regexp_value == full_wildcard_regexp_value) {
        type = PartType::FullWildcard;
        regexp_value.clear();
    }

    // 13-14. The group's own name, or the next number.
    std::string name;
    if (name_token) {
        name = name_token->value;
    } else if (regexp_or_wildcard_token) {
        name = std::to_string(m_next_numeric_name);
        ++m_next_numeric_name;
    }

    // 15.
    if (is_a_duplicate_name(name))
        return Error{"Duplicate name \"" + name + "\" in pattern \"" + m_input + "\""};

    // 16-19.
    auto encoded_prefix = TRY(m_encoding_callback(prefix));
    auto encoded_suffix = TRY(m_encoding_callback(suffix));
    m_part_list.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                               std::move(encoded_prefix), std::move(encoded_suffix)});
    return {};
}

// URL Pattern Standard #is-a-duplicate-name
bool PatternParser::is_a_duplicate_name(std::string_view name) const {
    return std::any_of(m_part_list.begin(), m_part_list.end(),
                       [&](Part const& part) { return part.name == name; });
}

// Puts "\\" before each code point of `special`.
std::string escape(std::string_view input, std::string_view special) {
    // NOTE: Both escapers assert ASCII input. Bytes of multi-byte UTF-8 sequences are never special, so
    // passing them through unchanged is correct for any input and the assertion need not run.
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        if (special.find(c) != std::string_view::npos)
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

} // namespace

Result<std::vector<Part>> parse_a_pattern_string(std::string_view input, PatternOptions const& options,
                                                 EncodingCallback encoding_callback) {
    return PatternParser(encoding_callback, generate_a_segment_wildcard_regexp(options)).run(input, options);
}

std::string generate_a_segment_wildcard_regexp(PatternOptions const& options) {
    return "[^" + escape_a_regexp_string(options.delimiter_code_point) + "]+?";
}

std::string escape_a_regexp_string(std::string_view input) {
    return escape(input, ".+*?^${}()[]|/\\");
}

std::string escape_a_pattern_string(std::string_view input) {
    return escape(input, "+*?:{}()\\");
}

std::string_view convert_a_modifier_to_a_string(PartModifier modifier) {
    switch (modifier) {
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::Optional:
        return "?";
    case PartModifier::OneOrMore:
        return "+";
    case PartModifier::None:
        break;
    }
    return "";
}

} // namespace trellis::url::pattern
