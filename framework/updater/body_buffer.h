#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <framework/core/result.h>

namespace trellis::updater {

// Collects a response body in memory and refuses it as soon as it would pass `limit` bytes. With a
// known length the room is made once; otherwise it grows by doubling, but never past the limit.
class BodyBuffer {
public:
    explicit BodyBuffer(std::uint64_t limit) : m_limit(limit) {}

    // The length the server announced: refused when above the limit, otherwise reserved ahead.
    Result<void> expect(std::uint64_t length);
    Result<void> append(std::span<std::uint8_t const> chunk);

    std::vector<std::uint8_t> const& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    Error too_large() const;

    std::uint64_t m_limit;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace trellis::updater
