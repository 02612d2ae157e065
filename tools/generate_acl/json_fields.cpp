#include <algorithm>
#include <set>

#include <tools/generate_acl/json_fields.h>

namespace generate_acl {

namespace {

trellis::Error field_error(std::string_view what, char const* name, std::string_view problem) {
    return trellis::Error{std::string(what) + ": \"" + name + "\" " + std::string(problem)};
}

} // namespace

trellis::Result<void> check_members(nlohmann::json const& object, std::string_view what,
                                    std::initializer_list<std::string_view> known) {
    if (!object.is_object())
        return trellis::Error{std::string(what) + ": not a JSON object"};
    for (auto const& [name, value] : object.items()) {
        if (std::ranges::find(known, name) == known.end())
            return trellis::Error{std::string(what) + ": unknown member \"" + name + "\""};
    }
    return {};
}

trellis::Result<std::string> read_text(nlohmann::json const& object, std::string_view what,
                                       char const* name) {
    auto const member = object.find(name);
    if (member == object.end() || !member->is_string() || member->get_ref<std::string const&>().empty())
        return field_error(what, name, "must be a non-empty text");
    return member->get<std::string>();
}

trellis::Result<std::optional<std::vector<std::string>>>
read_text_list(nlohmann::json const& object, std::string_view what, char const* name) {
    auto const member = object.find(name);
    if (member == object.end())
        return std::optional<std::vector<std::string>>{};
    if (!member->is_array())
        return field_error(what, name, "must be a list of texts");
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (auto const& item : *member) {
        if (!item.is_string() || item.get_ref<std::string const&>().empty())
            return field_error(what, name, "must hold non-empty texts only");
        if (!seen.insert(item.get<std::string>()).second)
            return field_error(what, name, "names \"" + item.get<std::string>() + "\" twice");
        texts.push_back(item.get<std::string>());
    }
    return std::optional<std::vector<std::string>>{std::move(texts)};
}

} // namespace generate_acl
