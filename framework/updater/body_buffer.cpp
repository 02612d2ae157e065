#include <algorithm>
#include <cstdint>
#include <string>

#include <sys/mman.h>

#include <framework/updater/body_buffer.h>

namespace trellis::updater {

namespace {

// The first room made for a body of unknown length.
constexpr std::uint64_t first_room = 64 * 1024;

// Fresh memory is mapped a page at a time as it is first written, and a release archive spans tens of
// thousands of 4 KiB pages; on a virtual machine each of those first writes is a costly trip to the host.
// Asking for huge pages on the room made ahead turns them into a few hundred. Only advice: where the
// system gives none, the buffer works the same.
void prefer_huge_pages(std::vector<std::uint8_t> const& bytes) {
    constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
    auto const start = (reinterpret_cast<std::uintptr_t>(bytes.data()) + huge_page - 1) & ~(huge_page - 1);
    auto const end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.capacity()) & ~(huge_page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void reserve(std::vector<std::uint8_t>& bytes, std::uint64_t room) {
    bytes.reserve(static_cast<std::size_t>(room));
    prefer_huge_pages(bytes);
}

} // namespace

Error BodyBuffer::too_large() const {
    return make_error("the response body is larger than the limit of " + std::to_string(m_limit) + " bytes");
}

Result<void> BodyBuffer::expect(std::uint64_t length) {
    if (length > m_limit)
        return too_large();
    reserve(m_bytes, length);
    return {};
}

Result<void> BodyBuffer::append(std::span<std::uint8_t const> chunk) {
    std::uint64_t const needed = m_bytes.size() + chunk.size();
    if (needed > m_limit)
        return too_large();
    if (needed > m_bytes.capacity()) {
        auto const doubled = std::max<std::uint64_t>(first_room, 2 * std::uint64_t(m_bytes.capacity()));
        reserve(m_bytes, std::min(m_limit, std::max(needed, doubled)));
    }
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    return {};
}

} // namespace trellis::updater
