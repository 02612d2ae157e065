#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <framework/core/result.h>

namespace trellis::url {

// URL Standard #concept-ipv4: the address as one 32-bit number.
using Ipv4Address = std::uint32_t;

// URL Standard #concept-ipv6: eight 16-bit pieces, most significant first.
using Ipv6Address = std::array<std::uint16_t, 8>;

enum class IsOpaque { No, Yes };

// URL Standard #concept-host-parser, returning the host already serialised.
Result<std::string> parse_host(std::u32string_view input, IsOpaque is_opaque);

// URL Standard #ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);

// URL Standard #ipv4-number-parser: the number, and whether it was written other than in
// decimal.
Result<std::pair<std::uint64_t, bool>> parse_ipv4_number(std::string_view input);

// URL Standard #concept-ipv4-parser
Result<Ipv4Address> parse_ipv4(std::string_view input);

// URL Standard #concept-ipv6-parser
Result<Ipv6Address> parse_ipv6(std::u32string_view input);

// URL Standard #concept-opaque-host-parser
Result<std::string> parse_opaque_host(std::u32string_view input);

// URL Standard #concept-ipv4-serializer
std::string serialize_ipv4(Ipv4Address address);

// URL Standard #concept-ipv6-serializer
std::string serialize_ipv6(Ipv6Address const& address);

} // namespace trellis::url
