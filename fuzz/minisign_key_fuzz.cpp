// A minisign public-key file, as the updater configuration carries it, checked against a real signature.

#include <fuzz/support/input.h>
#include <fuzz/support/minisign_fixture.h>

#include <framework/updater/minisign.h>
#include <framework/updater/signature.h>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = jyv::fuzz::as_text(data, size);
    // The reader alone, on text that need not be UTF-8; then the whole check as the updater runs it.
    (void)trellis::updater::minisign::PublicKey::parse(text);
    auto const release = jyv::fuzz::release_with(jyv::fuzz::minisign_signature, text);
    (void)trellis::updater::verify_signature(jyv::fuzz::signed_bytes(), release);
    return 0;
}
