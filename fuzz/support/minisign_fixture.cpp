#include <fuzz/support/base64_encode.h>
#include <fuzz/support/minisign_fixture.h>

namespace jyv::fuzz {

trellis::updater::Release release_with(std::string_view signature_file, std::string_view public_key_file) {
    static auto const download_url =
        trellis::url::Url::parse("https://download.velmoranth.vn/JYV.app.tar.gz").release_value();
    return trellis::updater::Release{
        .version = "1.2.3",
        .current_version = "1.0.0",
        .notes = std::nullopt,
        .pub_date = std::nullopt,
        .target = "linux-x86_64",
        .download_url = download_url,
        .signature = to_base64(signature_file),
        .raw_json = {},
        .pubkey = to_base64(public_key_file),
        .bundle_path = "/opt/JYV.app",
    };
}

} // namespace jyv::fuzz
