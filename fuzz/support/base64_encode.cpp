#include <fuzz/support/base64_encode.h>
#include <sodium.h>

namespace jyv::fuzz {

std::string to_base64(std::string_view bytes) {
    std::string encoded(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<unsigned char const*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back(); // the terminating NUL
    return encoded;
}

} // namespace jyv::fuzz
