#include <gtest/gtest.h>

#include <framework/updater/rfc3339.h>

namespace trellis::updater {
namespace {

TEST(Rfc3339, AcceptsDateTimes) {
    std::string_view const cases[] = {
        "2024-05-01T12:30:00Z",      "2024-05-01t12:30:00z",
        "2024-05-01T12:30:00.5Z",    "2024-05-01T12:30:00.123456789+07:00",
        "2024-05-01T00:00:00-00:00", "0000-01-01T00:00:00Z",
        "9999-12-31T23:59:59+23:59",
        "2024-02-29T12:00:00Z", // leap year
        "2000-02-29T12:00:00Z", // divisible by 400
        "2024-04-30T12:00:00Z",
        "2016-12-31T23:59:60Z",      // leap second
        "2016-12-31T15:59:60-08:00", // the same leap second in another zone
        "2017-01-01T07:29:60+07:30",
    };
    for (auto const text : cases)
        EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
}

TEST(Rfc3339, RefusesEverythingElse) {
    std::string_view const cases[] = {
        "",
        "2024-05-01",
        "12:30:00Z",
        "2024-05-01T12:30:00",       // no offset
        "2024-05-01 12:30:00Z",      // blank instead of "T"
        "2024-05-01T12:30Z",         // no seconds
        "2024-05-01T12:30:00.Z",     // empty fraction
        "2024-05-01T12:30:00,5Z",    // comma fraction
        "2024-05-01T12:30:005Z",     // three-digit seconds
        "2024-05-01T12:30:00+0700",  // offset without colon
        "2024-05-01T12:30:00+07",    // offset without minutes
        "2024-05-01T12:30:00+24:00", // offset hour
        "2024-05-01T12:30:00+07:60", // offset minute
        "2024-05-01T12:30:00Z ",     // trailing blank
        " 2024-05-01T12:30:00Z",
        "2024-05-01T12:30:00ZZ",
        "24-05-01T12:30:00Z",
        "20240-05-01T12:30:00Z",
        "2024-5-01T12:30:00Z",
        "2024/05/01T12:30:00Z",
        "2024-00-01T12:30:00Z",
        "2024-13-01T12:30:00Z",
        "2024-05-00T12:30:00Z",
        "2024-04-31T12:00:00Z",
        "2023-02-29T12:00:00Z", // not a leap year
        "1900-02-29T12:00:00Z", // divisible by 100, not by 400
        "2024-05-01T24:00:00Z",
        "2024-05-01T12:60:00Z",
        "2024-05-01T12:30:61Z",
        "2024-05-01T12:30:60Z",      // a leap second only at the end of a UTC day
        "2016-12-31T23:59:60+01:00", // 22:59:60 UTC
        "2024-05-01T12:30:00+07:00\n",
        "2024-05-01T1a:30:00Z",
        "２024-05-01T12:30:00Z",
    };
    for (auto const text : cases)
        EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
}

} // namespace
} // namespace trellis::updater
