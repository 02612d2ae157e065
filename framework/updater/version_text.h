#pragma once

#include <string_view>

namespace trellis::updater {

// Release servers and signers may write "v1.2.3" (or "vv1.2.3"); the version is what follows.
inline std::string_view without_leading_v(std::string_view text) {
    auto const first = text.find_first_not_of('v');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

} // namespace trellis::updater
