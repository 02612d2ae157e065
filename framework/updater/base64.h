#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::updater {

// Standard base64 (RFC 4648 alphabet) with the padding required: the form minisign writes and the
// configuration carries. Anything else is refused with a message that says where it went wrong.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

} // namespace trellis::updater
