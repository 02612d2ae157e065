#include <algorithm>

#include <framework/app/label.h>

namespace trellis::app {

static bool is_label_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

bool is_valid_label(std::string_view label) {
    return !label.empty() && std::ranges::all_of(label, is_label_character);
}

} // namespace trellis::app
