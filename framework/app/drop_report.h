#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace trellis::app {

// Tells standard error about page messages dropped for a wrong key without letting a flood of them
// flood the log: one line for the first, then at most one line per interval with how many more came.
// Main thread only.
class DropReport {
public:
    using Clock = std::chrono::steady_clock;
    using Write = std::function<void(std::string const& line)>;

    DropReport(Write write, Clock::duration interval);
    // Writes to standard error, at most every ten seconds.
    DropReport();

    void dropped(Clock::time_point now = Clock::now());

private:
    Write m_write;
    Clock::duration m_interval;
    bool m_told_first = false;
    std::uint64_t m_untold = 0;      // dropped since the last line
    Clock::time_point m_last_line{}; // when the last line was written
};

} // namespace trellis::app
