#pragma once

#include <cstddef>
#include <string>

namespace trellis::app {

// The most one page call may carry: its command text and its arguments as JSON, in bytes. The bridge's
// own page script refuses a larger call before it is posted, and the native side refuses one that gets
// through all the same; either way the page is told so, in these words.
inline constexpr std::size_t max_call_bytes = std::size_t{8} << 20;

inline std::string call_too_large() {
    return "A page command larger than " + std::to_string(max_call_bytes) + " bytes can not be sent";
}

// How many messages without the key a web view keeps unanswered at most. WebKit settles a message as
// soon as its reply is let go, so a dropped message is held to leave the sender without an answer;
// beyond this many, the oldest is let go, and WebKit resolves it with nothing (undefined).
inline constexpr std::size_t max_held_dropped_messages = 64;

} // namespace trellis::app
