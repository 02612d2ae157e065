#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <framework/core/result.h>
#include <framework/url/pattern/pattern_parser.h>

namespace trellis::url::pattern {

// The values of a component's groups after a match, in group order; a group that took no part in the
// match has no value.
using GroupValues = std::vector<std::optional<std::string>>;

// URL Pattern Standard #component-match-result
struct ComponentResult {
    std::string input;                                                      // the component matched
    std::vector<std::pair<std::string, std::optional<std::string>>> groups; // name and value of each group

    bool operator==(ComponentResult const&) const = default;
};

// URL Pattern Standard #component
// One compiled component of a URL pattern. Compiled once; matching only reads it, from any thread.
class Component {
public:
    // URL Pattern Standard #compile-a-component
    static Result<Component> compile(std::string_view input, EncodingCallback encoding_callback,
                                     PatternOptions const& options);

    std::string const& pattern_string() const { return m_pattern_string; }
    std::string const& regular_expression_string() const { return m_regular_expression_string; }
    std::vector<std::string> const& group_name_list() const { return m_group_name_list; }
    bool has_regexp_groups() const { return m_has_regexp_groups; }

    // Whether the regular expression matches `input`. Its run time and stack depth stay bounded for long
    // input, unlike exec's. Inline, so that matching a plain address against plain components costs no
    // calls.
    bool test(std::string_view input) const {
        switch (m_shortcut) {
        case Shortcut::Exact:
            return input == m_exact_text;
        case Shortcut::Anything:
            // "." matches neither line terminator, and the regular expression would say so.
            return input.find_first_of("\r\n") == std::string_view::npos;
        case Shortcut::None:
            break;
        }
        return test_regular_expression(input);
    }

    // Whether the component is a lone "*", which matches any text without a line terminator.
    bool matches_any_line() const { return m_shortcut == Shortcut::Anything; }

    // RegExpBuiltinExec on the component's regular expression: the group values, or nothing for no match.
    std::optional<GroupValues> exec(std::string_view input) const;

    // URL Pattern Standard #create-a-component-match-result
    ComponentResult create_a_component_match_result(std::string_view input,
                                                    GroupValues const& exec_result) const;

private:
    // What a part list so plain that its regular expression need not run matches.
    enum class Shortcut {
        None,     // run the regular expression
        Exact,    // exactly the one piece of fixed text (or the empty string)
        Anything, // anything, as one group: a lone "*"
    };

    Component() = default;

    bool test_regular_expression(std::string_view input) const;

    std::string m_pattern_string;               // the normalised pattern string
    std::string m_regular_expression_string;    // the source of the regular expression
    std::regex m_regular_expression;            // the regular expression, for exec
    std::optional<std::regex> m_test_regex;     // the same, compiled for a yes-or-no answer; none when only a
                                                // backtracking engine can run it
    std::vector<std::string> m_group_name_list; // the name of each group, in order
    std::vector<bool>
        m_bare_optional_groups;           // for each group, whether it is "(<regexp>)?" with nothing around
    bool m_has_regexp_groups = false;     // whether a group has a regular expression of its own
    Shortcut m_shortcut = Shortcut::None; // how to match without the regular expression
    std::string m_exact_text;             // the fixed text an Exact shortcut matches
};

// URL Pattern Standard #generate-a-regular-expression-and-name-list
std::pair<std::string, std::vector<std::string>>
generate_a_regular_expression_and_name_list(std::vector<Part> const& part_list,
                                            PatternOptions const& options);

// URL Pattern Standard #generate-a-pattern-string
std::string generate_a_pattern_string(std::vector<Part> const& part_list, PatternOptions const& options);

// URL Pattern Standard #protocol-component-matches-a-special-scheme
bool protocol_component_matches_a_special_scheme(Component const& protocol_component);

} // namespace trellis::url::pattern
