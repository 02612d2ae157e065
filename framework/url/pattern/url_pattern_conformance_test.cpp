// Runs the web-platform-tests URL Pattern data, one GoogleTest case per row.
//
// The rows call the JavaScript API: new URLPattern(...row.pattern), then test(...row.inputs) and
// exec(...row.inputs). Here a pattern is made with UrlPattern::create and matched with UrlPatternImpl's
// test and exec. What the C++ interface cannot express is checked to be what the data calls an error: a
// dictionary with a base URL beside it, and options before a base URL. The echo of the inputs in exec's
// result is not compared: the C++ result does not repeat its arguments.
//
// JSON escapes of lone surrogates are read as U+FFFD, as the JavaScript binding's USVString conversion
// reads them.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <framework/url/pattern/url_pattern.h>
#include <framework/url/pattern/url_pattern_impl.h>
#include <framework/url/url.h>

namespace trellis::url::pattern {
namespace {

using nlohmann::json;

// Rows that need a regular-expression feature std::regex lacks, found by their pattern. A row listed
// here that no longer exists fails the test below.
struct KnownGap {
    std::string_view pattern; // the row's "pattern", as JSON
    std::string_view reason;
};

constexpr KnownGap known_gaps[] = {
    {R"json([{"pathname":"/([[a-z]--a])"}])json", "class set subtraction (v flag): std::regex has none"},
    {R"json([{"pathname":"/([\\d&&[0-1]])"}])json", "class set intersection (v flag): std::regex has none"},
    {R"json([{"pathname":"/:foo((?<x>a))"}])json", "named capture groups: std::regex has none"},
    {R"json([{"pathname":"/foo/(bar(?<x>baz))"}])json", "named capture groups: std::regex has none"},
};

std::string conformance_dir() {
    if (auto const* dir = std::getenv("JYV_CONFORMANCE_DIR"))
        return dir;
    return JYV_CONFORMANCE_DIR_AT_BUILD;
}

bool is_hex(std::string_view text) {
    return text.size() == 4 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Rewrites JSON escapes of unpaired surrogates to U+FFFD, which nlohmann::json would otherwise refuse.
std::string replace_lone_surrogates(std::string const& text) {
    auto const surrogate_at = [&](std::size_t position, unsigned low, unsigned high) {
        if (position + 6 > text.size() || text[position] != '\\' || text[position + 1] != 'u' ||
            !is_hex(std::string_view(text).substr(position + 2, 4)))
            return false;
        auto const value = std::stoul(text.substr(position + 2, 4), nullptr, 16);
        return value >= low && value <= high;
    };
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            result.push_back(text[i++]);
            continue;
        }
        if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
            result.append(text, i, 12);
            i += 12;
        } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
            result += "\\uFFFD";
            i += 6;
        } else {
            result.append(text, i, 2);
            i += 2;
        }
    }
    return result;
}

std::vector<json> const& rows() {
    static std::vector<json> const loaded = [] {
        std::vector<json> result;
        std::ifstream file(conformance_dir() + "/urlpatterntestdata.json");
        if (!file)
            return result;
        std::stringstream text;
        text << file.rdbuf();
        for (auto& entry : json::parse(replace_lone_surrogates(text.str()))) {
            // Plain strings in the array are comments.
            if (entry.is_object())
                result.push_back(std::move(entry));
        }
        return result;
    }();
    return loaded;
}

// A member of a row, or null when the row has none.
json const& field(json const& entry, char const* key) {
    static json const absent;
    auto const found = entry.find(key);
    return found == entry.end() ? absent : *found;
}

std::optional<std::string_view> known_gap(json const& entry) {
    auto const pattern = entry["pattern"].dump();
    for (auto const& gap : known_gaps) {
        if (pattern == gap.pattern)
            return gap.reason;
    }
    return std::nullopt;
}

Init init_from(json const& object) {
    Init init;
    auto const take = [&](char const* key, std::optional<std::string>& member) {
        if (object.contains(key))
            member = object[key].get<std::string>();
    };
    take("protocol", init.protocol);
    take("username", init.username);
    take("password", init.password);
    take("hostname", init.hostname);
    take("port", init.port);
    take("pathname", init.pathname);
    take("search", init.search);
    take("hash", init.hash);
    take("baseURL", init.base_url);
    return init;
}

Options options_from(json const& object) {
    return Options{object.value("ignoreCase", false)};
}

// The pattern of a row: made, refused, or not expressible in C++ (nothing).
std::optional<Result<UrlPattern>> create_pattern(json const& arguments) {
    if (arguments.empty())
        return UrlPattern::create(Init{});
    if (arguments[0].is_object()) {
        if (arguments.size() == 1)
            return UrlPattern::create(init_from(arguments[0]));
        if (arguments.size() == 2 && arguments[1].is_object())
            return UrlPattern::create(init_from(arguments[0]), options_from(arguments[1]));
        return std::nullopt;
    }
    auto const input = arguments[0].get<std::string>();
    if (arguments.size() == 1)
        return UrlPattern::create(input);
    if (arguments[1].is_object() && arguments.size() == 2)
        return UrlPattern::create(input, std::nullopt, options_from(arguments[1]));
    if (arguments[1].is_string()) {
        auto const base_url = arguments[1].get<std::string>();
        if (arguments.size() == 2)
            return UrlPattern::create(input, base_url);
        if (arguments.size() == 3 && arguments[2].is_object())
            return UrlPattern::create(input, base_url, options_from(arguments[2]));
    }
    return std::nullopt;
}

// The pattern string the harness expects for a component the row does not name.
std::string default_pattern_string(json const& entry, std::string_view component) {
    static std::map<std::string_view, std::vector<std::string_view>> const earlier_components = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    auto const& pattern = entry["pattern"];
    auto const key = std::string(component);

    if (entry.contains("exactly_empty_components")) {
        for (auto const& empty : entry["exactly_empty_components"]) {
            if (empty == key)
                return "";
        }
    }
    auto const from_object = !pattern.empty() && pattern[0].is_object();
    if (from_object && pattern[0].contains(key) && !pattern[0][key].get<std::string>().empty())
        return pattern[0][key].get<std::string>();
    if (from_object) {
        for (auto const earlier : earlier_components.at(component)) {
            if (pattern[0].contains(std::string(earlier)))
                return "*";
        }
    }

    std::optional<std::string> base_url;
    if (from_object && pattern[0].contains("baseURL"))
        base_url = pattern[0]["baseURL"].get<std::string>();
    else if (pattern.size() > 1 && pattern[1].is_string())
        base_url = pattern[1].get<std::string>();
    if (base_url && component != "username" && component != "password") {
        auto const base = Url::parse(*base_url);
        if (!base)
            return "<base URL does not parse>";
        if (component == "protocol")
            return std::string(base->scheme());
        if (component == "hostname")
            return std::string(base->host().value_or(""));
        if (component == "port")
            return base->port() ? std::to_string(*base->port()) : "";
        if (component == "pathname")
            return base->path();
        if (component == "search")
            return std::string(base->query().value_or(""));
        return std::string(base->fragment().value_or(""));
    }
    return "*";
}

void check_pattern_strings(json const& entry, UrlPattern const& pattern) {
    auto const& expected_obj = field(entry, "expected_obj");
    std::map<std::string_view, std::string> const actual = {
        {"protocol", pattern.protocol()}, {"username", pattern.username()}, {"password", pattern.password()},
        {"hostname", pattern.hostname()}, {"port", pattern.port()},         {"pathname", pattern.pathname()},
        {"search", pattern.search()},     {"hash", pattern.hash()},
    };
    for (auto const component : component_names) {
        auto const key = std::string(component);
        auto const expected = expected_obj.is_object() && expected_obj.contains(key)
                                  ? expected_obj[key].get<std::string>()
                                  : default_pattern_string(entry, component);
        EXPECT_EQ(actual.at(component), expected) << "pattern string of " << component;
    }
}

using Groups = std::map<std::string, std::optional<std::string>>;

void check_component(json const& entry, std::string_view component, ComponentResult const& actual) {
    auto const key = std::string(component);
    std::string expected_input;
    Groups expected_groups;
    if (field(entry, "expected_match").contains(key)) {
        auto const& expected = field(entry, "expected_match")[key];
        expected_input = expected["input"].get<std::string>();
        for (auto const& [name, value] : expected["groups"].items())
            expected_groups[name] = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
    } else {
        // Unnamed components matched the empty string: "*" with one empty group, "" with none.
        auto exactly_empty = false;
        if (entry.contains("exactly_empty_components")) {
            for (auto const& empty : entry["exactly_empty_components"])
                exactly_empty = exactly_empty || empty == key;
        }
        if (!exactly_empty)
            expected_groups["0"] = "";
    }
    EXPECT_EQ(actual.input, expected_input) << "input of " << component;
    EXPECT_EQ(Groups(actual.groups.begin(), actual.groups.end()), expected_groups)
        << "groups of " << component;
}

std::optional<Url> parse_address(std::string const& input, std::optional<std::string> const& base_url) {
    std::optional<Url> base;
    if (base_url) {
        auto parsed_base = Url::parse(*base_url);
        if (!parsed_base)
            return std::nullopt;
        base = std::move(parsed_base.value());
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url)
        return std::nullopt;
    return std::move(url.value());
}

void check_matching(json const& entry, UrlPattern const& pattern) {
    auto const& inputs = entry["inputs"];
    auto const& impl = pattern.impl();

    bool tested = false;
    std::optional<MatchResult> executed;
    if (inputs.empty()) {
        tested = impl.test(Init{});
        executed = impl.exec(Init{});
    } else if (inputs[0].is_object()) {
        if (inputs.size() > 1) {
            EXPECT_EQ(field(entry, "expected_match"), "error")
                << "a dictionary with a base URL is a type error";
            return;
        }
        tested = impl.test(init_from(inputs[0]));
        executed = impl.exec(init_from(inputs[0]));
    } else {
        auto const input = inputs[0].get<std::string>();
        std::optional<std::string> base_url;
        if (inputs.size() > 1)
            base_url = inputs[1].get<std::string>();
        tested = impl.test(input, base_url);
        executed = impl.exec(input, base_url);
        // The public interface takes the parsed address.
        if (auto const url = parse_address(input, base_url)) {
            EXPECT_EQ(pattern.test(*url), tested) << "UrlPattern::test of the parsed address";
        }
    }

    auto const& expected_match = field(entry, "expected_match");
    ASSERT_NE(expected_match, "error") << "the input can be matched";
    EXPECT_EQ(tested, !expected_match.is_null()) << "test()";
    ASSERT_EQ(executed.has_value(), !expected_match.is_null()) << "exec()";
    if (!executed)
        return;
    for (std::size_t index = 0; index < component_count; ++index)
        check_component(entry, component_names[index], (*executed)[index]);
}

class UrlPatternConformance : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternConformance, Row) {
    auto const& entry = rows()[GetParam()];
    SCOPED_TRACE(entry.dump());
    if (auto const reason = known_gap(entry))
        GTEST_SKIP() << *reason;

    auto const created = create_pattern(entry["pattern"]);
    if (!created) {
        EXPECT_EQ(field(entry, "expected_obj"), "error") << "arguments the C++ interface cannot take";
        return;
    }
    if (field(entry, "expected_obj") == "error") {
        EXPECT_FALSE(created->has_value()) << "the pattern must be refused";
        return;
    }
    ASSERT_TRUE(created->has_value()) << created->error().message;
    auto const& pattern = created->value();

    check_pattern_strings(entry, pattern);
    if (entry.contains("inputs"))
        check_matching(entry, pattern);
}

INSTANTIATE_TEST_SUITE_P(UrlPatternTestData, UrlPatternConformance,
                         testing::Range<std::size_t>(0, rows().size()),
                         [](testing::TestParamInfo<std::size_t> const& info) {
                             auto name = std::to_string(info.param);
                             return "row_" + std::string(3 - std::min<std::size_t>(3, name.size()), '0') +
                                    name;
                         });

TEST(UrlPatternConformanceData, LoadsAndListsOnlyGapsItHas) {
    ASSERT_GT(rows().size(), 300u) << "conformance data under " << conformance_dir();
    for (auto const& gap : known_gaps) {
        auto const used = std::any_of(rows().begin(), rows().end(), [&](json const& entry) {
            return entry["pattern"].dump() == gap.pattern;
        });
        EXPECT_TRUE(used) << "no row has the pattern " << gap.pattern;
    }
}

} // namespace
} // namespace trellis::url::pattern
