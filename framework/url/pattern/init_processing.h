#pragma once

#include <optional>
#include <string>

#include <framework/core/result.h>
#include <framework/url/pattern/url_pattern.h>

namespace trellis::url::pattern {

// What the dictionary being processed describes: a pattern to compile, or an address to match.
enum class InitType { Pattern, Url };

// URL Pattern Standard #process-a-urlpatterninit
// The standard takes a starting value for each component; both of its callers give all eight the same
// one: null when compiling a pattern, the empty string when matching an address. So does `initial`.
Result<Init> process_a_urlpatterninit(Init const& init, InitType type,
                                      std::optional<std::string> const& initial);

} // namespace trellis::url::pattern
