#pragma once

#include <string>
#include <string_view>

namespace trellis::acl {

// Whether a window or web view label matches a shell-style pattern ("*", "?", bracket classes, "\" to
// quote), over the whole label and case-sensitively. "/" and a leading "." are ordinary characters.
bool label_matches(std::string const& pattern, std::string_view label);

} // namespace trellis::acl
