#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>

namespace generate_acl {

// Refuses members the data files do not define: a misspelt "defualt" must stop the build, not drop a set.
trellis::Result<void> check_members(nlohmann::json const& object, std::string_view what,
                                    std::initializer_list<std::string_view> known);

// A required text member.
trellis::Result<std::string> read_text(nlohmann::json const& object, std::string_view what, char const* name);

// An optional list of distinct, non-empty texts; absent gives nothing.
trellis::Result<std::optional<std::vector<std::string>>>
read_text_list(nlohmann::json const& object, std::string_view what, char const* name);

} // namespace generate_acl
