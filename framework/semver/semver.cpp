#include <algorithm>
#include <charconv>
#include <tuple>

#include <framework/semver/semver.h>

namespace trellis::semver {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_character(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), is_digit);
}

Error invalid(std::string_view text, std::string_view why) {
    return make_error("Invalid semantic version `" + std::string(text) + "`: " + std::string(why));
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        auto const dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// A numeric identifier of the version core: digits only, "0" or no leading zero, within 64 bits.
Result<std::uint64_t> parse_core_number(std::string_view text, std::string_view part, std::string_view name) {
    if (!is_numeric(part))
        return invalid(text, std::string(name) + " version is not a number");
    if (part.size() > 1 && part.front() == '0')
        return invalid(text, std::string(name) + " version has a leading zero");
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size())
        return invalid(text, std::string(name) + " version does not fit in 64 bits");
    return value;
}

enum class LeadingZeros { Allowed, Refused };

Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view part,
                                                   std::string_view name, LeadingZeros leading_zeros) {
    std::vector<std::string> identifiers;
    for (auto const identifier : split_dots(part)) {
        if (identifier.empty())
            return invalid(text, "empty " + std::string(name) + " identifier");
        if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_character))
            return invalid(text, "unexpected character in " + std::string(name) + " identifier `" +
                                     std::string(identifier) + "`");
        if (leading_zeros == LeadingZeros::Refused && is_numeric(identifier) && identifier.size() > 1 &&
            identifier.front() == '0')
            return invalid(text, "numeric " + std::string(name) + " identifier `" + std::string(identifier) +
                                     "` has a leading zero");
        identifiers.emplace_back(identifier);
    }
    return identifiers;
}

std::string_view without_leading_zeros(std::string_view digits) {
    auto const first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Numeric identifiers compare by value, with no size limit; build metadata may have leading zeros, and
// "01" and "1" then fall back to the text so that the order stays total and agrees with equality.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool const a_numeric = is_numeric(a);
    bool const b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        auto const a_value = without_leading_zeros(a);
        auto const b_value = without_leading_zeros(b);
        if (auto const by_length = a_value.size() <=> b_value.size(); by_length != 0)
            return by_length;
        if (auto const by_value = a_value <=> b_value; by_value != 0)
            return by_value;
        return a <=> b;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

// Identifier by identifier; when one list is a prefix of the other, the shorter one is smaller.
std::strong_ordering compare_identifiers(std::vector<std::string> const& a,
                                         std::vector<std::string> const& b) {
    auto const common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto const order = compare_identifier(a[i], b[i]); order != 0)
            return order;
    }
    return a.size() <=> b.size();
}

std::string join(std::vector<std::string> const& identifiers) {
    std::string text;
    for (auto const& identifier : identifiers) {
        if (!text.empty())
            text += '.';
        text += identifier;
    }
    return text;
}

} // namespace

Result<Version> Version::parse(std::string_view text) {
    auto rest = text;
    Version version;

    if (auto const plus = rest.find('+'); plus != std::string_view::npos) {
        version.build =
            TRY(parse_identifiers(text, rest.substr(plus + 1), "build metadata", LeadingZeros::Allowed));
        rest = rest.substr(0, plus);
    }
    if (auto const dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release =
            TRY(parse_identifiers(text, rest.substr(dash + 1), "pre-release", LeadingZeros::Refused));
        rest = rest.substr(0, dash);
    }

    auto const core = split_dots(rest);
    if (core.size() != 3)
        return invalid(text, "expected major.minor.patch");
    version.major = TRY(parse_core_number(text, core[0], "major"));
    version.minor = TRY(parse_core_number(text, core[1], "minor"));
    version.patch = TRY(parse_core_number(text, core[2], "patch"));
    return version;
}

std::string Version::to_string() const {
    auto text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre_release.empty())
        text += '-' + join(pre_release);
    if (!build.empty())
        text += '+' + join(build);
    return text;
}

std::strong_ordering Version::operator<=>(Version const& other) const {
    if (auto const order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        order != 0)
        return order;
    // A version without a pre-release outranks every pre-release of it.
    if (pre_release.empty() != other.pre_release.empty())
        return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto const order = compare_identifiers(pre_release, other.pre_release); order != 0)
        return order;
    // Build metadata has no precedence of its own; no metadata sorts first, then as pre-releases do.
    return compare_identifiers(build, other.build);
}

bool Version::operator==(Version const& other) const {
    return major == other.major && minor == other.minor && patch == other.patch &&
           pre_release == other.pre_release && build == other.build;
}

} // namespace trellis::semver
