#include <framework/app/modules/arguments.h>

namespace trellis::app::modules {

namespace {

nlohmann::json const* find(nlohmann::json const& args, char const* name) {
    if (!args.is_object())
        return nullptr;
    auto const found = args.find(name);
    return found == args.end() || found->is_null() ? nullptr : &*found;
}

Error invalid(char const* name, char const* expected) {
    return Error{std::string("invalid argument `") + name + "`: expected " + expected};
}

} // namespace

Result<std::string> string_argument(nlohmann::json const& args, char const* name) {
    auto const* value = find(args, name);
    if (value == nullptr || !value->is_string())
        return invalid(name, "a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> optional_string_argument(nlohmann::json const& args, char const* name) {
    if (find(args, name) == nullptr)
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(string_argument(args, name)));
}

Result<std::vector<std::string>> strings_argument(nlohmann::json const& args, char const* name) {
    auto const* value = find(args, name);
    if (value == nullptr || !value->is_array())
        return invalid(name, "a list of strings");
    std::vector<std::string> strings;
    for (auto const& item : *value) {
        if (!item.is_string())
            return invalid(name, "a list of strings");
        strings.push_back(item.get<std::string>());
    }
    return strings;
}

Result<std::uint64_t> count_argument(nlohmann::json const& args, char const* name) {
    auto const* value = find(args, name);
    if (value == nullptr || !value->is_number_unsigned())
        return invalid(name, "a whole number of at least 0");
    return value->get<std::uint64_t>();
}

Result<double> number_argument(nlohmann::json const& args, char const* name) {
    auto const* value = find(args, name);
    if (value == nullptr || !value->is_number())
        return invalid(name, "a number");
    return value->get<double>();
}

} // namespace trellis::app::modules
