#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace jyv::fuzz {

// A property that failed: libFuzzer records the input that made the process abort.
[[noreturn]] inline void property_failed(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "property failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds)
        property_failed(what, detail);
}

} // namespace jyv::fuzz
