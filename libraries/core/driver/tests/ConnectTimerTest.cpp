/*
 * Checks the text reported for a connect timeout and the conversion of a timeout into a point on
 * the steady clock, including values too large for that clock.
 */
#include "core/driver/socket/ConnectTimer.h"

#include <gtest/gtest.h>

#include <limits>

namespace qov::driver {
namespace {

using namespace std::chrono_literals;

// Default stream precision is six significant digits: 1500 ms gives 1.5, while 5000000 seconds
// needs seven digits and turns into 5e+06.
TEST(ConnectTimer, WritesTheSecondsAsTheDefaultStreamDoes) {
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {30000ms, "Timed out after 30 seconds"}, {1500ms, "Timed out after 1.5 seconds"},
        {250ms, "Timed out after 0.25 seconds"}, {0ms, "Timed out after 0 seconds"},
        {-1000ms, "Timed out after -1 seconds"}, {5000000000ms, "Timed out after 5e+06 seconds"},
    };
    for (const auto& [timeout, text] : cases) {
        EXPECT_EQ(timeoutMessage(timeout), text);
    }
}

TEST(ConnectTimer, DeadlinesSaturateAtTheClocksRange) {
    using Clock = std::chrono::steady_clock;
    const auto biggest = std::chrono::milliseconds(std::numeric_limits<std::int64_t>::max());
    const auto smallest = std::chrono::milliseconds(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(deadlineAfter(biggest), Clock::time_point::max());
    EXPECT_EQ(deadlineAfter(smallest), Clock::time_point::min());
    // Readings before and after the call bracket the one it takes itself, so both bounds hold
    // however slowly the test runs.
    const auto before = Clock::now();
    const auto deadline = deadlineAfter(250ms);
    EXPECT_GE(deadline, before + 250ms);
    EXPECT_LE(deadline, Clock::now() + 250ms);
}

} // namespace
} // namespace qov::driver
