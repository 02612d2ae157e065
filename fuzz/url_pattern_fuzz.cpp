// URL patterns and the addresses matched against them.
//
// Input: one byte of flags (bit 0: a component dictionary instead of a constructor string; bit 1: ignore
// case), then NUL-separated fields. A constructor string takes the pattern, the base URL (empty for
// none) and the address to test. A dictionary takes nine fields, protocol to base URL, each "=" and its
// value or anything else for unset, then the address to test.

#include <array>
#include <optional>
#include <string>

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>

#include <framework/url/pattern/url_pattern.h>
#include <framework/url/pattern/url_pattern_impl.h>

using trellis::url::Url;
using trellis::url::pattern::component_count;
using trellis::url::pattern::ComponentName;
using trellis::url::pattern::Init;
using trellis::url::pattern::Options;
using trellis::url::pattern::UrlPattern;

namespace {

std::optional<std::string> init_field(std::vector<std::string_view> const& fields, std::size_t index) {
    if (index >= fields.size() || !fields[index].starts_with('='))
        return std::nullopt;
    return std::string(fields[index].substr(1));
}

Init init_from(std::vector<std::string_view> const& fields) {
    return Init{
        .protocol = init_field(fields, 0),
        .username = init_field(fields, 1),
        .password = init_field(fields, 2),
        .hostname = init_field(fields, 3),
        .port = init_field(fields, 4),
        .pathname = init_field(fields, 5),
        .search = init_field(fields, 6),
        .hash = init_field(fields, 7),
        .base_url = init_field(fields, 8),
    };
}

std::array<std::string, 8> components(UrlPattern const& pattern) {
    return {pattern.protocol(), pattern.username(), pattern.password(), pattern.hostname(),
            pattern.port(),     pattern.pathname(), pattern.search(),   pattern.hash()};
}

std::string joined(std::array<std::string, 8> const& parts) {
    std::string text;
    for (auto const& part : parts)
        text += part + '\n';
    return text;
}

// A dictionary's protocol loses one trailing ":", its search one leading "?" and its hash one leading
// "#", so each is given with one added.
UrlPattern recompiled(std::array<std::string, 8> const& parts, Options options) {
    auto again = UrlPattern::create(Init{parts[0] + ':', parts[1], parts[2], parts[3], parts[4], parts[5],
                                         '?' + parts[6], '#' + parts[7], std::nullopt},
                                    options);
    jyv::fuzz::check(again.has_value(), "the normalised components compile",
                     joined(parts) + (again ? "" : again.error().message));
    return again.release_value();
}

// The group names of each component, in order.
std::string group_names(UrlPattern const& pattern) {
    std::string text;
    for (std::size_t index = 0; index < component_count; ++index) {
        for (auto const& name : pattern.impl().component(static_cast<ComponentName>(index)).group_name_list())
            text += name + ' ';
        text += '\n';
    }
    return text;
}

// The normalised component strings are patterns themselves, which compile again to the same groups
// (a pattern string that reads as something else shows there: "*" then "*" written as "**" is one
// repeated group), and normalising is settled after one more round: the default-port rule looks at
// the port before it is canonicalised, so a port of "80 " for http becomes "80", and only then "".
void check_components_recompile(UrlPattern const& pattern, Options options) {
    auto const again = recompiled(components(pattern), options);
    jyv::fuzz::check(
        group_names(again) == group_names(pattern), "the normalised components keep their groups",
        joined(components(pattern)) + "--\n" + group_names(pattern) + "--\n" + group_names(again));
    auto const once = components(again);
    auto const twice = components(recompiled(once, options));
    jyv::fuzz::check(once == twice, "the normalised components compile to themselves",
                     joined(once) + "--\n" + joined(twice));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0)
        return 0;
    bool const dictionary = data[0] & 1;
    Options const options{.ignore_case = (data[0] & 2) != 0};
    auto const fields = jyv::fuzz::split_fields(jyv::fuzz::as_text(data + 1, size - 1));

    std::optional<std::string_view> base;
    if (!dictionary && fields.size() > 1 && !fields[1].empty())
        base = fields[1];
    auto const pattern = dictionary ? UrlPattern::create(init_from(fields), options)
                                    : UrlPattern::create(fields[0], base, options);
    std::size_t const address_field = dictionary ? 9 : 2;
    if (!pattern)
        return 0;
    check_components_recompile(*pattern, options);

    if (address_field < fields.size()) {
        if (auto const address = Url::parse(fields[address_field]))
            (void)pattern->test(*address);
    }
    return 0;
}
