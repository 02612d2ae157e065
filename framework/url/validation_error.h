#pragma once

#include <framework/core/result.h>

namespace trellis::url {

// URL Standard #validation-error: the kinds that end parsing with failure. Those that
// only flag non-conforming input are not collected.
enum class ValidationError {
    DomainToAscii,
    DomainInvalidCodePoint,
    HostInvalidCodePoint,
    Ipv4TooManyParts,
    Ipv4NonNumericPart,
    Ipv4OutOfRangePart,
    Ipv6Unclosed,
    Ipv6InvalidCompression,
    Ipv6TooManyPieces,
    Ipv6MultipleCompression,
    Ipv6InvalidCodePoint,
    Ipv6TooFewPieces,
    Ipv4InIpv6TooManyPieces,
    Ipv4InIpv6InvalidCodePoint,
    Ipv4InIpv6OutOfRangePart,
    Ipv4InIpv6TooFewParts,
    MissingSchemeNonRelativeUrl,
    HostMissing,
    PortOutOfRange,
    PortInvalid,
};

// The failure, named as the standard names its kind, with a short explanation.
Error failure(ValidationError error);

} // namespace trellis::url
