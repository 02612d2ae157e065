#include <framework/url/validation_error.h>

namespace trellis::url {

namespace {

char const* describe(ValidationError error) {
    switch (error) {
    case ValidationError::DomainToAscii:
        return "domain-to-ASCII: the host is not a valid internationalised domain name";
    case ValidationError::DomainInvalidCodePoint:
        return "domain-invalid-code-point: the host contains a code point not allowed in a domain";
    case ValidationError::HostInvalidCodePoint:
        return "host-invalid-code-point: the opaque host contains a code point not allowed in a host";
    case ValidationError::Ipv4TooManyParts:
        return "IPv4-too-many-parts: the IPv4 address has more than four parts";
    case ValidationError::Ipv4NonNumericPart:
        return "IPv4-non-numeric-part: a part of the IPv4 address is not a number";
    case ValidationError::Ipv4OutOfRangePart:
        return "IPv4-out-of-range-part: a part of the IPv4 address is too large";
    case ValidationError::Ipv6Unclosed:
        return "IPv6-unclosed: the IPv6 address has no closing \"]\"";
    case ValidationError::Ipv6InvalidCompression:
        return "IPv6-invalid-compression: the IPv6 address begins with a single \":\"";
    case ValidationError::Ipv6TooManyPieces:
        return "IPv6-too-many-pieces: the IPv6 address has more than eight pieces";
    case ValidationError::Ipv6MultipleCompression:
        return "IPv6-multiple-compression: the IPv6 address contains \"::\" more than once";
    case ValidationError::Ipv6InvalidCodePoint:
        return "IPv6-invalid-code-point: the IPv6 address contains an unexpected code point or ends early";
    case ValidationError::Ipv6TooFewPieces:
        return "IPv6-too-few-pieces: the uncompressed IPv6 address has fewer than eight pieces";
    case ValidationError::Ipv4InIpv6TooManyPieces:
        return "IPv4-in-IPv6-too-many-pieces: the IPv6 address has more than six pieces before its IPv4 part";
    case ValidationError::Ipv4InIpv6InvalidCodePoint:
        return "IPv4-in-IPv6-invalid-code-point: the IPv4 part of the IPv6 address is malformed";
    case ValidationError::Ipv4InIpv6OutOfRangePart:
        return "IPv4-in-IPv6-out-of-range-part: a number in the IPv4 part of the IPv6 address exceeds 255";
    case ValidationError::Ipv4InIpv6TooFewParts:
        return "IPv4-in-IPv6-too-few-parts: the IPv4 part of the IPv6 address has fewer than four numbers";
    case ValidationError::MissingSchemeNonRelativeUrl:
        return "missing-scheme-non-relative-URL: the input has no scheme and no base it can be resolved "
               "against";
    case ValidationError::HostMissing:
        return "host-missing: the URL needs a host and has none";
    case ValidationError::PortOutOfRange:
        return "port-out-of-range: the port is greater than 65535";
    case ValidationError::PortInvalid:
        return "port-invalid: the port contains a code point that is not a digit";
    }
    return "invalid URL";
}

} // namespace

Error failure(ValidationError error) {
    return Error{describe(error)};
}

} // namespace trellis::url
