#pragma once

#include <string_view>

#include <framework/core/result.h>
#include <framework/url/pattern/url_pattern.h>

namespace trellis::url::pattern {

// URL Pattern Standard #parse-a-constructor-string
// Splits a pattern written as one address ("https://*.example.com/:path*") into its components.
Result<Init> parse_a_constructor_string(std::string_view input);

} // namespace trellis::url::pattern
