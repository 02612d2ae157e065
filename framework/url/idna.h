#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::url {

enum class BeStrict { No, Yes };

// https://www.unicode.org/reports/tr46/#ToASCII with CheckBidi and CheckJoiners on, nontransitional
// processing and IgnoreInvalidPunycode off; `be_strict` turns on CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength. Null when processing records an error.
std::optional<std::string> unicode_to_ascii(std::u32string_view domain_name, BeStrict be_strict);

// URL Standard #concept-domain-to-ascii
Result<std::string> domain_to_ascii(std::u32string_view domain, BeStrict be_strict);

} // namespace trellis::url
