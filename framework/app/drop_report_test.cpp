#include <gtest/gtest.h>

#include <framework/app/drop_report.h>

namespace trellis::app {
namespace {

using namespace std::chrono_literals;

TEST(DropReport, TellsTheFirstDropThenACountAtMostOncePerInterval) {
    std::vector<std::string> lines;
    DropReport report([&](std::string const& line) { lines.push_back(line); }, 10s);
    DropReport::Clock::time_point const start{};

    report.dropped(start);
    for (int i = 1; i <= 1000; ++i)
        report.dropped(start + i * 1ms);
    EXPECT_EQ(lines, std::vector<std::string>{"bridge: dropped a page message without the bridge's key; more are counted"});

    report.dropped(start + 10s);
    report.dropped(start + 11s);
    report.dropped(start + 20s);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "bridge: dropped a page message without the bridge's key; more are counted",
                         "bridge: dropped 1001 more page messages without the bridge's key",
                         "bridge: dropped 2 more page messages without the bridge's key",
                     }));
}

} // namespace
} // namespace trellis::app
