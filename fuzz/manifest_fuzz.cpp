// The body of the update server's answer: JSON, then the release manifest, then the archive chosen
// for this build, as the updater's check reads them.

#include <array>
#include <string>

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>
#include <nlohmann/json.hpp>

#include <framework/updater/manifest.h>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const json = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return 0;
    auto const manifest = trellis::updater::Manifest::parse(json);
    if (!manifest)
        return 0;

    // The announced version is compared with the running one and shown to the page as formatted.
    auto const formatted = manifest->version.to_string();
    auto const again = trellis::semver::Version::parse(formatted);
    jyv::fuzz::check(again.has_value() && *again == manifest->version,
                     "the announced version formats to a version equal to it", formatted);

    static std::array<std::string, 2> const keys = {"linux-x86_64-app", "linux-x86_64"};
    auto const choice = manifest->choose_archive(keys);
    if (!choice)
        return 0;
    // The download goes to the address as written out, which must stand for the same address.
    auto const& href = choice->archive.url.href();
    auto const reparsed = trellis::url::Url::parse(href);
    jyv::fuzz::check(reparsed.has_value() && reparsed->href() == href,
                     "the archive's address parses again to itself", href);
    return 0;
}
