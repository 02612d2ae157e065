#pragma once

#include <string>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::app {

// The secret that tells the framework's own page script apart from every other script that can reach
// the web view's message channel (frames, and pages posting to the channel themselves): 128 bits from
// the kernel's random source, as 32 lower-case hexadecimal digits.
Result<std::string> make_bridge_key();

// Whether `received` is the key. The time taken depends on the lengths alone, so a page can't learn
// the key one digit at a time by timing its guesses.
bool is_bridge_key(std::string_view expected, std::string_view received);

} // namespace trellis::app
