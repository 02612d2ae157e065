#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <framework/core/result.h>

namespace trellis::semver {

// A Semantic Versioning 2.0.0 version.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // dot-separated identifiers after "-"
    std::vector<std::string> build;       // dot-separated identifiers after "+"

    // Strict grammar: no leading zeros, no leading "v" (callers strip it).
    static Result<Version> parse(std::string_view text);

    // "major.minor.patch", then "-" and the pre-release, then "+" and the build metadata.
    std::string to_string() const;

    // Precedence, then build metadata compared the same way, so versions that differ only in build
    // metadata are unequal and ordered.
    std::strong_ordering operator<=>(Version const& other) const;
    bool operator==(Version const& other) const;
};

} // namespace trellis::semver
