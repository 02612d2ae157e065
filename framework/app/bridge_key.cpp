#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/random.h>

#include <framework/app/bridge_key.h>

namespace trellis::app {

Result<std::string> make_bridge_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto const got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error{std::string("getrandom: ") + std::strerror(errno)};
        }
        filled += static_cast<std::size_t>(got);
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    for (auto const byte : bytes) {
        key.push_back(digits[byte >> 4]);
        key.push_back(digits[byte & 0xf]);
    }
    return key;
}

bool is_bridge_key(std::string_view expected, std::string_view received) {
    if (expected.size() != received.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ received[i]);
    return difference == 0;
}

} // namespace trellis::app
