#include <algorithm>

#include <fnmatch.h>

#include <framework/acl/wildcard.h>

namespace trellis::acl {

namespace {

bool has_special_meaning(char c) {
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

} // namespace

bool label_matches(std::string const& pattern, std::string_view label) {
    // Nearly every pattern is a plain label; comparing it directly skips fnmatch's locale-dependent
    // multibyte path and the copy of the label that fnmatch's C string needs.
    if (std::ranges::none_of(pattern, has_special_meaning))
        return pattern == label;
    // A C string cannot carry a NUL; cut off there, the label would match patterns it does not.
    if (label.find('\0') != std::string_view::npos)
        return false;
    return fnmatch(pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

} // namespace trellis::acl
