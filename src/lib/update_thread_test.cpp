#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <src/lib/update_thread.h>

namespace jyv {
namespace {

struct RepeatCase {
    char const* name;
    std::vector<bool> cycle_results; // what each cycle gives, in order
    std::vector<std::string> expected;
};

void PrintTo(RepeatCase const& row, std::ostream* out) {
    *out << row.name;
}

class RepeatUntilStored : public testing::TestWithParam<RepeatCase> {};

// Cycles and sleeps go into one log, so their order is checked too: a cycle first, a sleep only after a
// cycle that stored nothing, and nothing at all after the one that stored.
TEST_P(RepeatUntilStored, CyclesAndSleepsInOrder) {
    auto const& results = GetParam().cycle_results;
    std::vector<std::string> log;
    std::size_t cycles = 0;
    repeat_until_stored(
        [&] {
            log.push_back("cycle");
            // A cycle past the table's end stops the loop; the log shows it as one too many.
            return cycles < results.size() ? results[cycles++] : true;
        },
        [&](std::chrono::seconds interval) { log.push_back("sleep " + std::to_string(interval.count())); });
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatUntilStored,
    testing::Values(RepeatCase{"stored_at_once", {true}, {"cycle"}},
                    RepeatCase{"stored_second", {false, true}, {"cycle", "sleep 21600", "cycle"}},
                    RepeatCase{
                        "stored_fourth",
                        {false, false, false, true},
                        {"cycle", "sleep 21600", "cycle", "sleep 21600", "cycle", "sleep 21600", "cycle"}}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace jyv
