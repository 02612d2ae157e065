// Semantic versions from release manifests and signed trusted comments.

#include <array>
#include <compare>

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>

#include <framework/semver/semver.h>

using trellis::semver::Version;

namespace {

std::array<Version, 5> const others = [] {
    std::array<Version, 5> versions;
    char const* const texts[] = {"0.0.0", "1.2.3", "1.2.3-alpha.1", "1.2.3-alpha.beta+build.01",
                                 "18446744073709551615.0.0"};
    for (std::size_t i = 0; i < versions.size(); ++i)
        versions[i] = Version::parse(texts[i]).release_value();
    return versions;
}();

std::strong_ordering reversed(std::strong_ordering order) {
    return 0 <=> order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = jyv::fuzz::as_text(data, size);
    auto const version = Version::parse(text);
    if (!version)
        return 0;

    // The grammar has one spelling per version (no leading zeros, no "v"), so formatting gives the
    // input back, and that parses to an equal version.
    auto const formatted = version->to_string();
    jyv::fuzz::check(formatted == text, "a version formats as it was written", formatted);
    auto const again = Version::parse(formatted);
    jyv::fuzz::check(again.has_value() && *again == *version, "a formatted version parses to an equal one",
                     formatted);

    // The order is total and agrees with equality, or "is newer" would depend on the side it is asked from.
    jyv::fuzz::check((*version <=> *version) == 0, "a version is equal to itself", formatted);
    for (auto const& other : others) {
        auto const order = *version <=> other;
        jyv::fuzz::check(order == reversed(other <=> *version), "the order is antisymmetric", formatted);
        jyv::fuzz::check((order == 0) == (*version == other), "the order agrees with equality", formatted);
    }
    return 0;
}
