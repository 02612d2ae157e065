// Base64 of minisign keys and signatures, from the configuration and from release manifests.

#include <fuzz/support/base64_encode.h>
#include <fuzz/support/check.h>
#include <fuzz/support/input.h>

#include <framework/updater/base64.h>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = jyv::fuzz::as_text(data, size);
    auto const bytes = trellis::updater::decode_base64(text);
    if (!bytes)
        return 0;

    // Padding is required and the unused bits must be zero, so only the canonical text decodes, and
    // encoding the bytes gives it back.
    auto const encoded = jyv::fuzz::to_base64({reinterpret_cast<char const*>(bytes->data()), bytes->size()});
    jyv::fuzz::check(encoded == text, "only the canonical base64 text decodes", encoded);
    return 0;
}
