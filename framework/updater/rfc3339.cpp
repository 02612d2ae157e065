#include <optional>

#include <framework/updater/rfc3339.h>

namespace trellis::updater {

namespace {

// Reads the grammar left to right; every read consumes its text or fails.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::optional<int> digits(std::size_t count) {
        if (m_text.size() < count)
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char const c = m_text[i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_text.remove_prefix(count);
        return value;
    }

    // One of the characters of `choices`, which is returned.
    std::optional<char> one_of(std::string_view choices) {
        if (m_text.empty() || choices.find(m_text.front()) == std::string_view::npos)
            return std::nullopt;
        char const c = m_text.front();
        m_text.remove_prefix(1);
        return c;
    }

    bool at_end() const { return m_text.empty(); }

private:
    std::string_view m_text;
};

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

} // namespace

bool is_rfc3339_date_time(std::string_view text) {
    Reader reader(text);

    // full-date
    auto const year = reader.digits(4);
    if (!year || !reader.one_of("-"))
        return false;
    auto const month = reader.digits(2);
    if (!month || *month < 1 || *month > 12 || !reader.one_of("-"))
        return false;
    auto const day = reader.digits(2);
    if (!day || *day < 1 || *day > days_in_month(*year, *month))
        return false;

    if (!reader.one_of("Tt"))
        return false;

    // partial-time
    auto const hour = reader.digits(2);
    if (!hour || *hour > 23 || !reader.one_of(":"))
        return false;
    auto const minute = reader.digits(2);
    if (!minute || *minute > 59 || !reader.one_of(":"))
        return false;
    auto const second = reader.digits(2);
    if (!second || *second > 60)
        return false;
    if (reader.one_of(".")) {
        if (!reader.digits(1))
            return false;
        while (reader.digits(1)) {
        }
    }

    // time-offset
    int offset_minutes = 0;
    auto const sign = reader.one_of("Zz+-");
    if (!sign)
        return false;
    if (*sign == '+' || *sign == '-') {
        auto const offset_hour = reader.digits(2);
        if (!offset_hour || *offset_hour > 23 || !reader.one_of(":"))
            return false;
        auto const offset_minute = reader.digits(2);
        if (!offset_minute || *offset_minute > 59)
            return false;
        offset_minutes = (*sign == '+' ? 1 : -1) * (*offset_hour * 60 + *offset_minute);
    }
    if (!reader.at_end())
        return false;

    // Leap seconds are inserted as the last second of a UTC day.
    if (*second == 60) {
        int const utc_minute_of_day = ((*hour * 60 + *minute - offset_minutes) % 1440 + 1440) % 1440;
        if (utc_minute_of_day != 23 * 60 + 59)
            return false;
    }
    return true;
}

} // namespace trellis::updater
