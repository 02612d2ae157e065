#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>

namespace trellis::app::modules {

// The arguments a page passed to a module command, read by name. A missing or mistyped one is an error
// text the page receives.
Result<std::string> string_argument(nlohmann::json const& args, char const* name);
Result<std::optional<std::string>> optional_string_argument(nlohmann::json const& args, char const* name);
Result<std::vector<std::string>> strings_argument(nlohmann::json const& args, char const* name);
Result<std::uint64_t> count_argument(nlohmann::json const& args, char const* name);
Result<double> number_argument(nlohmann::json const& args, char const* name);

} // namespace trellis::app::modules
