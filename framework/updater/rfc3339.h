#pragma once

#include <string_view>

namespace trellis::updater {

// Whether the text is an RFC 3339 "date-time" (e.g. "2024-05-01T12:30:00.5+07:00"): the grammar, and
// dates and times that exist (days per month and leap years; a leap second only at 23:59 UTC).
// "T" and "Z" may be lower case, as RFC 3339 allows.
bool is_rfc3339_date_time(std::string_view text);

} // namespace trellis::updater
