/*
 * Checks when the search for peripherals runs and how its flag pulses. The first test uses a very
 * short period and counts timer ticks, so it depends on the number of ticks and not on the clock.
 * The second switches the inputs one by one with a period too long to tick.
 */
#include "gui/peripheral/FindingControl.h"

#include "core/testsupport/EventLoop.h"

#include <QTimerEvent>

#include <gtest/gtest.h>

#include <vector>

namespace qov::peripheral {
namespace {

using namespace std::chrono_literals;

/// Counts the ticks of its search timer.
class CountingControl : public FindingControl {
public:
    using FindingControl::FindingControl;
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent* event) override {
        // Counted before the base class handles the event, so a change made by that handler is
        // recorded under the tick that caused it.
        ++ticks;
        FindingControl::timerEvent(event);
    }
};

TEST(PeripheralFinding, PulsesOnePeriodOnAndFiveOff) {
    const bool hasPeripherals = false;
    CountingControl control(hasPeripherals, nullptr, 5ms);
    EXPECT_FALSE(control.findingPeripherals());
    std::vector<std::pair<bool, int>> changes; // the flag and the tick it changed on
    QObject::connect(&control, &FindingControl::findingPeripheralsChanged,
                     [&](bool on) { changes.emplace_back(on, control.ticks); });
    control.setSelectionPageOpen(true);
    ASSERT_TRUE(qov::test::processUntil([&] { return changes.size() == 3; }));
    // The flag rises at once, before any tick, falls on tick 1 and rises again five ticks later,
    // on tick 6.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 1}, {true, 6}}));

    control.setSelectionPageOpen(false);
    EXPECT_FALSE(control.findingPeripherals());
    EXPECT_FALSE(control.searching());
}

TEST(PeripheralFinding, LooksWhileIdleWithKnownPeripheralsUnconnected) {
    const bool hasPeripherals = true;
    FindingControl control(hasPeripherals, nullptr, 1h);
    EXPECT_FALSE(control.searching());
    // Not being active is what counts as idle here. With peripherals known and none connected, the
    // search starts without the selection page.
    control.setIsActiveUnfrozen(false);
    EXPECT_TRUE(control.searching());
    control.setIsConnected(true);
    EXPECT_FALSE(control.searching());
    control.setIsConnected(false);
    // An empty list means no peripherals are known, so the search stays off although nothing is
    // connected.
    control.onUpdatedPeripherals({});
    EXPECT_FALSE(control.searching());
    control.onUpdatedPeripherals({"QVCAST-1"});
    EXPECT_TRUE(control.searching());
}

} // namespace
} // namespace qov::peripheral
