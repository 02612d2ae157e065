#include <cstdio>

#include <framework/app/drop_report.h>

namespace trellis::app {

DropReport::DropReport(Write write, Clock::duration interval)
    : m_write(std::move(write)), m_interval(interval) {}

DropReport::DropReport()
    : DropReport([](std::string const& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
                 std::chrono::seconds(10)) {}

void DropReport::dropped(Clock::time_point now) {
    // Neither key goes into the line: standard error ends up in logs that others read.
    if (!m_told_first) {
        m_told_first = true;
        m_last_line = now;
        m_write("bridge: dropped a page message without the bridge's key; more are counted");
        return;
    }
    ++m_untold;
    if (now - m_last_line < m_interval)
        return;
    m_write("bridge: dropped " + std::to_string(m_untold) + " more page messages without the bridge's key");
    m_untold = 0;
    m_last_line = now;
}

} // namespace trellis::app
