#include <framework/url/code_points.h>
#include <framework/url/pattern/canonicalization.h>
#include <framework/url/pattern/component.h>
#include <framework/url/pattern/constructor_string_parser.h>
#include <framework/url/pattern/tokenizer.h>

namespace trellis::url::pattern {

namespace {

// URL Pattern Standard #constructor-string-parser-state
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
};

// URL Pattern Standard #constructor-string-parser
class ConstructorStringParser {
public:
    ConstructorStringParser(std::u32string input, std::vector<Token> token_list)
        : m_input(std::move(input)), m_token_list(std::move(token_list)) {}

    Result<Init> run();

private:
    void change_state(State new_state, std::size_t skip);
    void rewind();
    void rewind_and_set_state(State state);
    Token const& get_a_safe_token(std::size_t index) const;
    bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const;
    bool is_a_protocol_suffix() const;
    bool next_is_authority_slashes() const;
    bool is_an_identity_terminator() const;
    bool is_a_password_prefix() const;
    bool is_a_port_prefix() const;
    bool is_a_pathname_start() const;
    bool is_a_search_prefix() const;
    bool is_a_hash_prefix() const;
    bool is_a_group_open() const;
    bool is_a_group_close() const;
    bool is_an_ipv6_open() const;
    bool is_an_ipv6_close() const;
    std::string make_a_component_string() const;
    Result<void> compute_protocol_matches_a_special_scheme_flag();
    std::optional<std::string>& result_component(State state);

    std::u32string m_input;                        // the constructor string as code points
    std::vector<Token> m_token_list;               // the leniently tokenized constructor string
    Init m_result;                                 // the components found so far
    std::size_t m_component_start = 0;             // the token where the current component begins
    std::size_t m_token_index = 0;                 // the token being looked at
    std::size_t m_token_increment = 1;             // how far to move after this token: 1, or 0 after a jump
    std::size_t m_group_depth = 0;                 // how many "{" are open
    std::size_t m_hostname_ipv6_bracket_depth = 0; // how many "[" of an IPv6 hostname are open
    bool m_protocol_matches_a_special_scheme_flag = false; // whether the protocol could be special
    State m_state = State::Init;                           // the component being read
};

// URL Pattern Standard #parse-a-constructor-string
Result<Init> ConstructorStringParser::run() {
    // 1 happened when the parser was made.
    // 2.
    while (m_token_index < m_token_list.size()) {
        // 2.1.
        m_token_increment = 1;

        // 2.2. At the end: a string with no protocol is relative, and an authority with no "@" is a host.
        if (m_token_list[m_token_index].type == TokenType::End) {
            if (m_state == State::Init) {
                // 2.2.1.1-2.2.1.4. Find where the relative pattern begins: hash, search or pathname.
                rewind();
                if (is_a_hash_prefix())
                    change_state(State::Hash, 1);
                else if (is_a_search_prefix())
                    change_state(State::Search, 1);
                else
                    change_state(State::Pathname, 0);
                // 2.2.1.5-2.2.1.6.
                m_token_index += m_token_increment;
                continue;
            }
            if (m_state == State::Authority) {
                // 2.2.2.1-2.2.2.3.
                rewind_and_set_state(State::Hostname);
                m_token_index += m_token_increment;
                continue;
            }
            // 2.2.3-2.2.4.
            change_state(State::Done, 0);
            break;
        }

        // 2.3. No component boundary lies inside "{...}".
        if (is_a_group_open()) {
            ++m_group_depth;
            m_token_index += m_token_increment;
            continue;
        }

        // 2.4.
        if (m_group_depth > 0) {
            if (is_a_group_close()) {
                --m_group_depth;
            } else {
                m_token_index += m_token_increment;
                continue;
            }
        }

        // 2.5.
        switch (m_state) {
        case State::Init:
            if (is_a_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (is_a_protocol_suffix()) {
                // A protocol that could be special has an authority even without "//".
                TRY_VOID(compute_protocol_matches_a_special_scheme_flag());
                auto next_state = State::Pathname;
                std::size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next_state = State::Authority;
                    skip = 3;
                } else if (m_protocol_matches_a_special_scheme_flag) {
                    next_state = State::Authority;
                }
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            if (is_an_identity_terminator())
                rewind_and_set_state(State::Username);
            else if (is_a_pathname_start() || is_a_search_prefix() || is_a_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_a_password_prefix())
                change_state(State::Password, 1);
            else if (is_an_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_an_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // A ":" inside "[...]" belongs to an IPv6 address, not to the port.
            if (is_an_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_an_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_a_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            else if (is_a_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_a_search_prefix())
                change_state(State::Search, 1);
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            if (is_a_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_a_search_prefix())
                change_state(State::Search, 1);
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (is_a_search_prefix())
                change_state(State::Search, 1);
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
            break;
        case State::Done:
            return Error{"Constructor string parser ran past its end"};
        }

        // 2.6.
        m_token_index += m_token_increment;
    }

    // 3. A host given without a port means the default port, not any port.
    if (m_result.hostname && !m_result.port)
        m_result.port = std::string();

    // 4.
    return std::move(m_result);
}

std::optional<std::string>& ConstructorStringParser::result_component(State state) {
    switch (state) {
    case State::Protocol:
        return m_result.protocol;
    case State::Username:
        return m_result.username;
    case State::Password:
        return m_result.password;
    case State::Hostname:
        return m_result.hostname;
    case State::Port:
        return m_result.port;
    case State::Pathname:
        return m_result.pathname;
    case State::Search:
        return m_result.search;
    case State::Hash:
    case State::Init:
    case State::Authority:
    case State::Done:
        // change_state stores only the states that are components.
        break;
    }
    return m_result.hash;
}

// URL Pattern Standard #change-state
void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
    // 1. Leaving a component stores it.
    if (m_state != State::Init && m_state != State::Authority && m_state != State::Done)
        result_component(m_state) = make_a_component_string();

    // 2. Components skipped over between an earlier one and a later one get their defaults.
    if (m_state != State::Init && new_state != State::Done) {
        auto const from_before_hostname = m_state == State::Protocol || m_state == State::Authority ||
                                          m_state == State::Username || m_state == State::Password;
        auto const from_before_pathname =
            from_before_hostname || m_state == State::Hostname || m_state == State::Port;
        // 2.1.
        if (from_before_hostname &&
            (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
             new_state == State::Hash) &&
            !m_result.hostname)
            m_result.hostname = std::string();
        // 2.2. A path that could be special defaults to "/".
        if (from_before_pathname && (new_state == State::Search || new_state == State::Hash) &&
            !m_result.pathname)
            m_result.pathname = m_protocol_matches_a_special_scheme_flag ? "/" : "";
        // 2.3.
        if ((from_before_pathname || m_state == State::Pathname) && new_state == State::Hash &&
            !m_result.search)
            m_result.search = std::string();
    }

    // 3-6.
    m_state = new_state;
    m_token_index += skip;
    m_component_start = m_token_index;
    m_token_increment = 0;
}

// URL Pattern Standard #rewind
void ConstructorStringParser::rewind() {
    m_token_index = m_component_start;
    m_token_increment = 0;
}

// URL Pattern Standard #rewind-and-set-state
void ConstructorStringParser::rewind_and_set_state(State state) {
    rewind();
    m_state = state;
}

// URL Pattern Standard #get-a-safe-token
Token const& ConstructorStringParser::get_a_safe_token(std::size_t index) const {
    // 1. Past the list the end token stands in; the tokenizer always ends the list with it.
    if (index < m_token_list.size())
        return m_token_list[index];
    return m_token_list.back();
}

// URL Pattern Standard #is-a-non-special-pattern-char
bool ConstructorStringParser::is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
    auto const& token = get_a_safe_token(index);
    if (token.value != value)
        return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
}

// URL Pattern Standard #is-a-protocol-suffix
bool ConstructorStringParser::is_a_protocol_suffix() const {
    return is_a_non_special_pattern_char(m_token_index, ":");
}

// URL Pattern Standard #next-is-authority-slashes
bool ConstructorStringParser::next_is_authority_slashes() const {
    return is_a_non_special_pattern_char(m_token_index + 1, "/") &&
           is_a_non_special_pattern_char(m_token_index + 2, "/");
}

// URL Pattern Standard #is-an-identity-terminator
bool ConstructorStringParser::is_an_identity_terminator() const {
    return is_a_non_special_pattern_char(m_token_index, "@");
}

// URL Pattern Standard #is-a-password-prefix
bool ConstructorStringParser::is_a_password_prefix() const {
    return is_a_non_special_pattern_char(m_token_index, ":");
}

// URL Pattern Standard #is-a-port-prefix
bool ConstructorStringParser::is_a_port_prefix() const {
    return is_a_non_special_pattern_char(m_token_index, ":");
}

// URL Pattern Standard #is-a-pathname-start
bool ConstructorStringParser::is_a_pathname_start() const {
    return is_a_non_special_pattern_char(m_token_index, "/");
}

// URL Pattern Standard #is-a-search-prefix
bool ConstructorStringParser::is_a_search_prefix() const {
    // 1.
    if (is_a_non_special_pattern_char(m_token_index, "?"))
        return true;
    // 2.
    if (m_token_list[m_token_index].value != "?")
        return false;
    // 3-4.
    if (m_token_index == 0)
        return true;
    // 5-7. A "?" right after a group is that group's modifier, not the start of the search.
    auto const& previous_token = get_a_safe_token(m_token_index - 1);
    return previous_token.type != TokenType::Name && previous_token.type != TokenType::Regexp &&
           previous_token.type != TokenType::Close && previous_token.type != TokenType::Asterisk;
}

// URL Pattern Standard #is-a-hash-prefix
bool ConstructorStringParser::is_a_hash_prefix() const {
    return is_a_non_special_pattern_char(m_token_index, "#");
}

// URL Pattern Standard #is-a-group-open
bool ConstructorStringParser::is_a_group_open() const {
    return m_token_list[m_token_index].type == TokenType::Open;
}

// URL Pattern Standard #is-a-group-close
bool ConstructorStringParser::is_a_group_close() const {
    return m_token_list[m_token_index].type == TokenType::Close;
}

// URL Pattern Standard #is-an-ipv6-open
bool ConstructorStringParser::is_an_ipv6_open() const {
    return is_a_non_special_pattern_char(m_token_index, "[");
}

// URL Pattern Standard #is-an-ipv6-close
bool ConstructorStringParser::is_an_ipv6_close() const {
    return is_a_non_special_pattern_char(m_token_index, "]");
}

// URL Pattern Standard #make-a-component-string
std::string ConstructorStringParser::make_a_component_string() const {
    // 1-6. The input from the component's first token up to the current one.
    auto const& token = m_token_list[m_token_index];
    auto const component_start_input_index = get_a_safe_token(m_component_start).index;
    auto const end_index = token.index;
    return utf8_encode(std::u32string_view(m_input).substr(component_start_input_index,
                                                           end_index - component_start_input_index));
}

// URL Pattern Standard #compute-protocol-matches-a-special-scheme-flag
Result<void> ConstructorStringParser::compute_protocol_matches_a_special_scheme_flag() {
    auto const protocol_string = make_a_component_string();
    auto const protocol_component =
        TRY(Component::compile(protocol_string, canonicalize_a_protocol, default_options));
    if (protocol_component_matches_a_special_scheme(protocol_component))
        m_protocol_matches_a_special_scheme_flag = true;
    return {};
}

} // namespace

Result<Init> parse_a_constructor_string(std::string_view input) {
    auto code_points = utf8_decode_without_bom(input);
    auto token_list = TRY(tokenize(code_points, TokenizePolicy::Lenient));
    return ConstructorStringParser(std::move(code_points), std::move(token_list)).run();
}

} // namespace trellis::url::pattern
