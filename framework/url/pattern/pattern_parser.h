#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::url::pattern {

// URL Pattern Standard #part-type
enum class PartType {
    FixedText,       // text that must appear as it is
    Regexp,          // a group with a regular expression of its own
    SegmentWildcard, // a group that matches up to the next delimiter code point
    FullWildcard,    // a group that matches everything it can
};

// URL Pattern Standard #part-modifier
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

// URL Pattern Standard #part
struct Part {
    PartType type = PartType::FixedText;
    std::string value; // the fixed text, or the regular expression of a regexp group
    PartModifier modifier = PartModifier::None;
    std::string name;   // the group's name ("0", "1", ... when it has none of its own)
    std::string prefix; // fixed text before the group, inside its modifier
    std::string suffix; // fixed text after the group, inside its modifier

    bool operator==(Part const&) const = default;
};

// URL Pattern Standard #options
struct PatternOptions {
    std::string delimiter_code_point; // where a segment wildcard stops ("/", ".", or none)
    std::string prefix_code_point;    // the code point a group takes as its automatic prefix ("/" or none)
    bool ignore_case = false;         // whether matching ignores case
};

// URL Pattern Standard #default-options
inline PatternOptions const default_options{"", "", false};
// URL Pattern Standard #hostname-options
inline PatternOptions const hostname_options{".", "", false};
// URL Pattern Standard #pathname-options
inline PatternOptions const pathname_options{"/", "/", false};

// URL Pattern Standard #encoding-callback
// Validates and encodes a piece of fixed text of a pattern string.
using EncodingCallback = Result<std::string> (*)(std::string_view input);

// URL Pattern Standard #full-wildcard-regexp-value
inline constexpr std::string_view full_wildcard_regexp_value = ".*";

// URL Pattern Standard #parse-a-pattern-string
Result<std::vector<Part>> parse_a_pattern_string(std::string_view input, PatternOptions const& options,
                                                 EncodingCallback encoding_callback);

// URL Pattern Standard #generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(PatternOptions const& options);

// URL Pattern Standard #escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input);

// URL Pattern Standard #escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input);

// URL Pattern Standard #convert-a-modifier-to-a-string
std::string_view convert_a_modifier_to_a_string(PartModifier modifier);

} // namespace trellis::url::pattern
