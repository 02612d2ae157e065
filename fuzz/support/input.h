#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace jyv::fuzz {

inline std::string_view as_text(std::uint8_t const* data, std::size_t size) {
    return {reinterpret_cast<char const*>(data), size};
}

// The input cut at every NUL, for targets that take several texts at once. NUL separates them because
// none of the texts these targets stand for can hold one where it matters (file names, URL inputs of
// the conformance data). A missing field reads as absent, an empty one as empty.
inline std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (true) {
        auto const end = text.find('\0');
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return fields;
        text.remove_prefix(end + 1);
    }
}

} // namespace jyv::fuzz
