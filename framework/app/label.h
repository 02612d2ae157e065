#pragma once

#include <string_view>

namespace trellis::app {

// Window and web view labels: non-empty, ASCII letters and digits, "-", "/", ":" and "_".
bool is_valid_label(std::string_view label);

} // namespace trellis::app
