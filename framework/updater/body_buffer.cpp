#include <algorithm>
#include <string>

#include <framework/updater/body_buffer.h>

namespace trellis::updater {

namespace {

// The first room made for a body of unknown length.
constexpr std::uint64_t first_room = 64 * 1024;

} // namespace

Error BodyBuffer::too_large() const {
    return make_error("the response body is larger than the limit of " + std::to_string(m_limit) + " bytes");
}

Result<void> BodyBuffer::expect(std::uint64_t length) {
    if (length > m_limit)
        return too_large();
    m_bytes.reserve(static_cast<std::size_t>(length));
    return {};
}

Result<void> BodyBuffer::append(std::span<std::uint8_t const> chunk) {
    std::uint64_t const needed = m_bytes.size() + chunk.size();
    if (needed > m_limit)
        return too_large();
    if (needed > m_bytes.capacity()) {
        auto const doubled = std::max<std::uint64_t>(first_room, 2 * std::uint64_t(m_bytes.capacity()));
        m_bytes.reserve(static_cast<std::size_t>(std::min(m_limit, std::max(needed, doubled))));
    }
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    return {};
}

} // namespace trellis::updater
