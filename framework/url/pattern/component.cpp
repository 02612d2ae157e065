#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>

#include <framework/url/code_points.h>
#include <framework/url/pattern/component.h>
#include <framework/url/pattern/tokenizer.h>

namespace trellis::url::pattern {

namespace {

// The first code point of UTF-8 text; none for empty text. No code point takes more than four bytes.
std::optional<char32_t> first_code_point(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    return utf8_decode_without_bom(text.substr(0, 4)).front();
}

// Unicode-mode regular expressions reject an escaped letter unless it means something; std::regex reads
// any escaped letter as the letter itself, so "\m" has to be refused before it gets there. "\k" is
// refused too: it needs named groups, which std::regex lacks.
Result<void> check_escapes(std::string_view regular_expression) {
    static constexpr std::string_view meaningful_escaped_letters = "dDsSwWbBfnrtvcxupP";
    for (std::size_t i = 0; i + 1 < regular_expression.size(); ++i) {
        if (regular_expression[i] != '\\')
            continue;
        auto const escaped = regular_expression[i + 1];
        if (is_ascii_alpha(escaped) && meaningful_escaped_letters.find(escaped) == std::string_view::npos)
            return Error{std::string("invalid escape \"\\") + escaped + "\""};
        ++i;
    }
    return {};
}

// Whether the "(" that `after` follows opens a capturing group: a plain one, or a named "(?<name>" one
// (not a "(?<=" or "(?<!" look-behind).
bool opens_a_capturing_group(std::string_view after) {
    if (!after.starts_with('?'))
        return true;
    return after.size() > 2 && after[1] == '<' && after[2] != '=' && after[2] != '!';
}

// The ASCII digits `text` starts with.
std::string_view leading_digits(std::string_view text) {
    return text.substr(0, std::find_if_not(text.begin(), text.end(), is_ascii_digit) - text.begin());
}

// The numbers std::regex reads outside character classes: back-references "\N" and repetition counts
// "{N}", "{N,}", "{N,M}". It reads them without a bound, so a huge one has to be refused before it gets
// there.
// - Unicode-mode regular expressions reject a back-reference to a group beyond the last capturing group of
//   the whole expression. "\0" is the null character, not a back-reference.
// - A repetition count is read into an int; a larger one would wrap to another count or overflow. Outside a
//   class, Unicode mode reads "{" only as the start of a count; "\{" is a plain brace.
// A class ends at its first unescaped "]" ("\cX" takes X along), never later than std::regex ends it, so
// no number std::regex reads outside a class escapes this check.
Result<void> check_numbers(std::string_view regular_expression) {
    std::size_t group_count = 0;
    std::vector<std::string_view> references;
    bool in_class = false;
    for (std::size_t i = 0; i < regular_expression.size(); ++i) {
        auto const c = regular_expression[i];
        auto const after = regular_expression.substr(i + 1);
        if (c == '\\') {
            auto const digits = leading_digits(after);
            if (!in_class && !digits.empty() && digits.front() != '0') {
                references.push_back(digits);
                i += digits.size();
            } else {
                i += after.starts_with('c') ? 2 : 1;
            }
        } else if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
        } else if (c == '(' && opens_a_capturing_group(after)) {
            ++group_count;
        } else if (c == '{') {
            auto const minimum = leading_digits(after);
            auto const rest = after.substr(minimum.size());
            auto const maximum = rest.starts_with(',') ? leading_digits(rest.substr(1)) : std::string_view{};
            for (auto const count : {minimum, maximum}) {
                int number = 0;
                if (std::from_chars(count.data(), count.data() + count.size(), number).ec ==
                    std::errc::result_out_of_range)
                    return Error{"repetition count {" + std::string(count) + "} is too large"};
            }
        }
    }
    for (auto const reference : references) {
        std::size_t number = 0;
        auto const parsed = std::from_chars(reference.data(), reference.data() + reference.size(), number);
        if (parsed.ec != std::errc{} || number > group_count)
            return Error{"back-reference \\" + std::string(reference) + " to a group the expression lacks"};
    }
    return {};
}

std::regex::flag_type regex_flags(PatternOptions const& options) {
    // The standard's flags are "v", or "vi" to ignore case.
    return options.ignore_case ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript;
}

} // namespace

Result<Component> Component::compile(std::string_view input, EncodingCallback encoding_callback,
                                     PatternOptions const& options) {
    // 1.
    auto const part_list = TRY(parse_a_pattern_string(input, options, encoding_callback));

    // 2.
    Component component;
    std::tie(component.m_regular_expression_string, component.m_group_name_list) =
        generate_a_regular_expression_and_name_list(part_list, options);

    // 3-6. A regular expression that does not compile fails the pattern now, not at the first match.
    auto const invalid = [&](std::string const& reason) {
        return Error{"Invalid regular expression /" + component.m_regular_expression_string +
                     "/ in pattern \"" + std::string(input) + "\": " + reason};
    };
    for (auto const check : {check_escapes, check_numbers}) {
        if (auto checked = check(component.m_regular_expression_string); !checked)
            return invalid(checked.error().message);
    }
    auto const flags = regex_flags(options);
    try {
        component.m_regular_expression = std::regex(component.m_regular_expression_string, flags);
    } catch (std::regex_error const& error) {
        return invalid(error.what());
    }
    // NOTE: libstdc++'s backtracking matcher recurses once per input character and overflows the stack on
    // long input. Its polynomial mode (a libstdc++ extension) simulates the automaton instead, with bounded
    // depth, but cannot capture groups or follow back-references; it answers test(), exec keeps the other.
    try {
        component.m_test_regex.emplace(component.m_regular_expression_string,
                                       flags | std::regex_constants::__polynomial);
    } catch (std::regex_error const&) {
        component.m_test_regex.reset();
    }

    // 7.
    component.m_pattern_string = generate_a_pattern_string(part_list, options);

    // Which groups ECMAScript leaves without a value rather than empty; see exec.
    for (auto const& part : part_list) {
        if (part.type != PartType::FixedText)
            component.m_bare_optional_groups.push_back(part.modifier == PartModifier::Optional &&
                                                       part.prefix.empty() && part.suffix.empty());
    }

    // 8-9.
    component.m_has_regexp_groups = std::any_of(
        part_list.begin(), part_list.end(), [](Part const& part) { return part.type == PartType::Regexp; });

    // The standard lets matching skip the regular expression where the part list is plain enough.
    if (part_list.empty()) {
        component.m_shortcut = Shortcut::Exact;
    } else if (part_list.size() == 1) {
        auto const& part = part_list.front();
        if (part.type == PartType::FixedText && part.modifier == PartModifier::None && !options.ignore_case) {
            component.m_shortcut = Shortcut::Exact;
            component.m_exact_text = part.value;
        } else if (part.type == PartType::FullWildcard && part.modifier == PartModifier::None &&
                   part.prefix.empty() && part.suffix.empty()) {
            component.m_shortcut = Shortcut::Anything;
        }
    }

    // 10.
    return component;
}

bool Component::test_regular_expression(std::string_view input) const {
    try {
        return std::regex_match(input.begin(), input.end(),
                                m_test_regex ? *m_test_regex : m_regular_expression);
    } catch (std::regex_error const&) {
        return false;
    }
}

std::optional<GroupValues> Component::exec(std::string_view input) const {
    switch (m_shortcut) {
    case Shortcut::Exact:
        if (input != m_exact_text)
            return std::nullopt;
        return GroupValues{};
    case Shortcut::Anything:
        if (input.find_first_of("\r\n") != std::string_view::npos)
            return std::nullopt;
        return GroupValues{std::string(input)};
    case Shortcut::None:
        break;
    }
    std::match_results<std::string_view::const_iterator> match;
    try {
        // The expression is anchored at both ends, so matching the whole input finds what a search would.
        if (!std::regex_match(input.begin(), input.end(), match, m_regular_expression))
            return std::nullopt;
    } catch (std::regex_error const&) {
        return std::nullopt;
    }
    GroupValues values;
    values.reserve(match.size() - 1);
    for (std::size_t index = 1; index < match.size(); ++index) {
        // NOTE: ECMAScript drops an optional iteration that matches nothing, so "(x*)?" never captures the
        // empty string and leaves its group undefined instead; std::regex keeps the empty capture.
        auto const bare_optional =
            index - 1 < m_bare_optional_groups.size() && m_bare_optional_groups[index - 1];
        if (match[index].matched && !(bare_optional && match[index].length() == 0))
            values.emplace_back(match[index].str());
        else
            values.emplace_back(std::nullopt);
    }
    return values;
}

ComponentResult Component::create_a_component_match_result(std::string_view input,
                                                           GroupValues const& exec_result) const {
    // 1-2.
    ComponentResult result;
    result.input = std::string(input);
    // 3-6. Each group's value under the name the group list gives it.
    for (std::size_t index = 0; index < exec_result.size() && index < m_group_name_list.size(); ++index)
        result.groups.emplace_back(m_group_name_list[index], exec_result[index]);
    // 7.
    return result;
}

std::pair<std::string, std::vector<std::string>>
generate_a_regular_expression_and_name_list(std::vector<Part> const& part_list,
                                            PatternOptions const& options) {
    // 1-2.
    std::string result = "^";
    std::vector<std::string> name_list;

    // 3.
    for (auto const& part : part_list) {
        auto const modifier = convert_a_modifier_to_a_string(part.modifier);

        // 3.1. Fixed text, in a non-capturing group when it has a modifier: (?:<fixed text>)<modifier>
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_a_regexp_string(part.value);
            } else {
                result += "(?:";
                result += escape_a_regexp_string(part.value);
                result += ")";
                result += modifier;
            }
            continue;
        }

        // 3.2-3.3. Every other part is a group: its name joins the list, in the order of the groups.
        name_list.push_back(part.name);

        // 3.4-3.6.
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard)
            regexp_value = generate_a_segment_wildcard_regexp(options);
        else if (part.type == PartType::FullWildcard)
            regexp_value = full_wildcard_regexp_value;

        // 3.7. No prefix or suffix: (<regexp value>)<modifier>, or ((?:<regexp value>)<modifier>) when the
        // group repeats, so the group captures every repetition.
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
                result += "(" + regexp_value + ")";
                result += modifier;
            } else {
                result += "((?:" + regexp_value + ")";
                result += modifier;
                result += ")";
            }
            continue;
        }

        // 3.8. A prefix or suffix and no repetition: (?:<prefix>(<regexp value>)<suffix>)<modifier>
        if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
            result += "(?:" + escape_a_regexp_string(part.prefix) + "(" + regexp_value + ")" +
                      escape_a_regexp_string(part.suffix) + ")";
            result += modifier;
            continue;
        }

        // 3.9-3.23. A repeating group with a prefix or suffix: those stand between repetitions but not
        // before the first or after the last one.
        // (?:<prefix>((?:<regexp value>)(?:<suffix><prefix>(?:<regexp value>))*)<suffix>)?
        auto const prefix = escape_a_regexp_string(part.prefix);
        auto const suffix = escape_a_regexp_string(part.suffix);
        result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value +
                  "))*)" + suffix + ")";
        if (part.modifier == PartModifier::ZeroOrMore)
            result += "?";
    }

    // 4-5.
    result += "$";
    return {std::move(result), std::move(name_list)};
}

std::string generate_a_pattern_string(std::vector<Part> const& part_list, PatternOptions const& options) {
    // 1-2.
    std::string result;

    // NOTE: The encoding callback can leave fixed text empty (the URL parser drops tabs and newlines), and
    // such a part writes nothing. The rules below judge a part by what its neighbours write next to it,
    // so they must see the parts on either side of it instead: "*\t*" is two wildcards, not "**".
    std::vector<Part const*> written_parts;
    for (auto const& part : part_list) {
        if (part.type != PartType::FixedText || part.modifier != PartModifier::None || !part.value.empty())
            written_parts.push_back(&part);
    }

    // 3.
    for (std::size_t index = 0; index < written_parts.size(); ++index) {
        // 3.1-3.3.
        auto const& part = *written_parts[index];
        auto const* previous_part = index > 0 ? written_parts[index - 1] : nullptr;
        auto const* next_part = index + 1 < written_parts.size() ? written_parts[index + 1] : nullptr;

        // 3.4. Fixed text, in braces when it has a modifier.
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_a_pattern_string(part.value);
                continue;
            }
            result += "{" + escape_a_pattern_string(part.value) + "}";
            result += convert_a_modifier_to_a_string(part.modifier);
            continue;
        }

        // 3.5. Numbered groups are written without their name.
        auto const custom_name = !is_ascii_digit(part.name.front());

        // 3.6. Braces are needed around a suffix, or a prefix other than the automatic one.
        auto needs_grouping =
            !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);

        // 3.7. A named segment wildcard followed by something that would read as part of its name.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next_part && next_part->prefix.empty() &&
            next_part->suffix.empty()) {
            if (next_part->type == PartType::FixedText) {
                auto const first = first_code_point(next_part->value);
                needs_grouping = first && is_a_valid_name_code_point(*first, false);
            } else {
                needs_grouping = is_ascii_digit(next_part->name.front());
            }
        }

        // 3.8. Fixed text ending in the prefix code point would be taken for this group's prefix.
        if (!needs_grouping && part.prefix.empty() && previous_part &&
            previous_part->type == PartType::FixedText && !options.prefix_code_point.empty() &&
            !previous_part->value.empty() &&
            previous_part->value.back() == options.prefix_code_point.front()) {
            needs_grouping = true;
        }

        // 3.9 holds: only fixed-text parts go without a name.
        // 3.10-3.11.
        if (needs_grouping)
            result += "{";
        result += escape_a_pattern_string(part.prefix);

        // 3.12.
        if (custom_name)
            result += ":" + part.name;

        // 3.13-3.15.
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + generate_a_segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // "*" unless it could be read as the modifier of the part before.
            if (!custom_name &&
                (!previous_part || previous_part->type == PartType::FixedText ||
                 previous_part->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(";
                result += full_wildcard_regexp_value;
                result += ")";
            }
        }

        // 3.16. A suffix that would read as more of the name is escaped.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()) {
            auto const first = first_code_point(part.suffix);
            if (first && is_a_valid_name_code_point(*first, false))
                result += "\\";
        }

        // 3.17-3.19.
        result += escape_a_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        result += convert_a_modifier_to_a_string(part.modifier);
    }

    // 4.
    return result;
}

bool protocol_component_matches_a_special_scheme(Component const& protocol_component) {
    // 1-3.
    static constexpr std::array<std::string_view, 6> special_scheme_list = {"ftp",   "file", "http",
                                                                            "https", "ws",   "wss"};
    return std::any_of(special_scheme_list.begin(), special_scheme_list.end(),
                       [&](std::string_view scheme) { return protocol_component.test(scheme); });
}

} // namespace trellis::url::pattern
