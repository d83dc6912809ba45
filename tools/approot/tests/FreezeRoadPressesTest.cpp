// The screen follows the scanner's own stops and runs, back to back or apart, the button's
// presses in quick succession and the user's quick taps: the page, the image hub, the cine and
// the scanner end as the last of them left them.

#include "tools/approot/tests/FreezeRoad.h"

#include <gtest/gtest.h>

namespace qov::approot::freezeroad {
namespace {

struct OwnStopAndRun {
    const char* name;
    std::function<void(ScannerSite&)> stop;
    std::function<void(ScannerSite&)> run;
};

class StopAndRunOfItsOwn : public FreezeRoad, public ::testing::WithParamInterface<OwnStopAndRun> {
protected:
    /// Live: the page, the screen and the cine live, new frames, the scanner running by
    /// itself (the application sent it nothing), and a capture tap files new frames.
    void expectLiveAfterTheRun(std::int64_t before, std::size_t runs, std::size_t stops) {
        ASSERT_NO_FATAL_FAILURE(stages::expectLiveSince(road, before));
        STAGE(road.requestRound());
        EXPECT_EQ(scanner().runs(), runs) << "the application ran the scanner";
        EXPECT_EQ(scanner().stops(), stops) << "the application stopped the scanner";
        EXPECT_EQ(app().coreUpdate().runState(), 1);
        ASSERT_NO_FATAL_FAILURE(stages::expectClipSince(road, before));
    }
};

TEST_P(StopAndRunOfItsOwn, BackToBackWhileTheGuiIsBusyEndLive) {
    stages::OwnReports reports(app());
    const std::size_t runs = scanner().runs();
    const std::size_t stops = scanner().stops();
    const std::int64_t before = now();
    GetParam().stop(scanner());
    // Frames taken before the stop land before the run, or the run would take them in.
    ASSERT_TRUE(caughtUpBusy()) << "frames sent before the stop did not come: "
                                << received->account(scanner());
    GetParam().run(scanner());
    ASSERT_TRUE(reports.busyUntilArrived(2)) << "the reports did not come";
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of them";
    expectLiveAfterTheRun(before, runs, stops);
}

TEST_P(StopAndRunOfItsOwn, ApartWithTheGuiIdleEndLive) {
    stages::OwnReports reports(app());
    const std::size_t runs = scanner().runs();
    const std::size_t stops = scanner().stops();
    const std::int64_t before = now();
    GetParam().stop(scanner());
    // The page hears of the stop, and the frames taken before it land, before the run.
    ASSERT_TRUE(reports.relayed(1)) << "the page did not hear of the stop";
    ASSERT_TRUE(stages::framesLanded(*received, scanner()))
        << "frames sent before the stop did not come: " << received->account(scanner());
    GetParam().run(scanner());
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of them";
    expectLiveAfterTheRun(before, runs, stops);
}

INSTANTIATE_TEST_SUITE_P(
    FreezeRoad, StopAndRunOfItsOwn,
    ::testing::Values(
        OwnStopAndRun{"TheButtonTwice", [](ScannerSite& s) { s.pressButton(false); },
                      [](ScannerSite& s) { s.pressButton(true); }},
        OwnStopAndRun{"AStationaryFreezeThenTheButton",
                      [](ScannerSite& s) { s.freezeBySelf(driver::FreezeType::stationary); },
                      [](ScannerSite& s) { s.pressButton(true); }},
        OwnStopAndRun{"AStationaryFreezeThenAShake",
                      [](ScannerSite& s) { s.freezeBySelf(driver::FreezeType::stationary); },
                      [](ScannerSite& s) { s.shake(); }}),
    byName<OwnStopAndRun>);

/// Presses of the scanner's button (or its freezing by itself and a shake) while the GUI thread
/// is busy, from live or from the user's freeze, whose last is a stop with frames taken since
/// the run before it: all end frozen on those frames, and the application sends nothing.
struct Presses {
    const char* name;
    bool frozenByTheUser;
    /// Before the run that the last stop follows.
    bool stopFirst;
    /// Stationary freezes and a shake instead of the button.
    bool automatic = false;
};

class ButtonPresses : public FreezeRoad, public ::testing::WithParamInterface<Presses> {};

TEST_P(ButtonPresses, EndingWithAStopEndFrozenOnTheFramesSinceTheRun) {
    const Presses presses = GetParam();
    const auto stop = [&] {
        if (presses.automatic) {
            scanner().freezeBySelf(driver::FreezeType::stationary);
        } else {
            scanner().pressButton(false);
        }
    };
    if (presses.frozenByTheUser) {
        const std::size_t stops = scanner().stops();
        STAGE(road.freeze());
        ASSERT_NO_FATAL_FAILURE(waitForTheScannerStopped(stops));
        ASSERT_NO_FATAL_FAILURE(waitForTheStopToLand());
    }
    stages::OwnReports reports(app());
    const std::size_t runs = scanner().runs();
    const std::size_t stops = scanner().stops();
    int count = 0;
    if (presses.stopFirst) {
        stop();
        ++count;
        // Frames taken before the stop land before the run, or the run would take them in.
        ASSERT_TRUE(caughtUpBusy())
            << "frames sent before the stop did not come: " << received->account(scanner());
    }
    const std::int64_t runAt = now();
    if (presses.automatic) {
        scanner().shake();
    } else {
        scanner().pressButton(true);
    }
    ASSERT_TRUE(stages::busyUntilTheCineHolds(app().cine(), 3, runAt)) << screenState();
    stop();
    // Once the stop returned, no frame stamped later is sent; one stamped just before it may
    // still reach the live cine ahead of the report, and is the frozen cine's own.
    frozenAt = now();
    count += 2;
    ASSERT_TRUE(reports.busyUntilArrived(count)) << "the reports did not come";
    ASSERT_TRUE(reports.relayed(count)) << "the page did not hear of them";
    keepRunning(500);

    EXPECT_TRUE(screenIs(true)) << screenState();
    EXPECT_FALSE(scanner().running());
    const std::vector<std::int64_t> held = cineTimes(app().cine());
    ASSERT_FALSE(held.empty()) << "the frames between the run and the stop are gone";
    EXPECT_GT(held.front(), runAt);
    EXPECT_LT(held.back(), frozenAt);
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the last stop under a frozen page";
    STAGE(road.requestRound());
    EXPECT_EQ(scanner().runs(), runs);
    EXPECT_EQ(scanner().stops(), stops);
}

INSTANTIATE_TEST_SUITE_P(FreezeRoad, ButtonPresses,
                         ::testing::Values(Presses{"FrozenByTheUserRunThenStop", true, false},
                                           Presses{"ThreeFromLive", false, true},
                                           Presses{"StationaryShakeStationaryFromLive", false, true,
                                                   true}),
                         byName<Presses>);

/// Taps from the live image, tens of milliseconds apart or at once (0: every request is sent
/// before any answer comes); an odd count ends frozen.
struct Taps {
    int count;
    int spacingMs;
};

class QuickTaps : public FreezeRoad, public ::testing::WithParamInterface<Taps> {};

TEST_P(QuickTaps, EndAsTheLastTapLeftThem) {
    const Taps taps = GetParam();
    const std::size_t runs = scanner().runs();
    const std::size_t stops = scanner().stops();
    std::int64_t lastTapAt = 0;
    for (int tap = 0; tap < taps.count; ++tap) {
        if (tap > 0 && taps.spacingMs > 0) {
            keepRunning(taps.spacingMs);
        }
        app().scanningPage().toggleFreeze();
        lastTapAt = now();
        if (app().scanningPage().frozen()) {
            frozenAt = lastTapAt;
        }
    }
    const bool endsFrozen = taps.count % 2 == 1;
    const std::vector<std::int64_t> held =
        endsFrozen ? cineTimes(app().cine()) : std::vector<std::int64_t>();

    // Each tap sends its request, none swallowed by the report of one it superseded.
    const std::size_t wantedStops = stops + static_cast<std::size_t>(taps.count + 1) / 2;
    const std::size_t wantedRuns = runs + static_cast<std::size_t>(taps.count) / 2;
    ASSERT_TRUE(settles([&] {
        return scanner().stops() >= wantedStops && scanner().runs() >= wantedRuns;
    })) << "stops "
        << scanner().stops() - stops << ", runs " << scanner().runs() - runs;
    keepRunning(1000);
    EXPECT_EQ(scanner().stops(), wantedStops);
    EXPECT_EQ(scanner().runs(), wantedRuns);
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the last freeze under a frozen page";
    if (endsFrozen) {
        EXPECT_TRUE(screenIs(true)) << screenState();
        EXPECT_FALSE(scanner().running());
        EXPECT_EQ(cineTimes(app().cine()), held) << "the cine lost the frames of the last freeze";
    } else {
        EXPECT_TRUE(settles([&] { return screenIs(false) && scanner().running(); }))
            << screenState();
        expectLiveFramesAfter(lastTapAt);
    }
}

INSTANTIATE_TEST_SUITE_P(FreezeRoad, QuickTaps,
                         ::testing::Values(Taps{3, 0}, Taps{4, 0}, Taps{3, 20}, Taps{4, 30},
                                           Taps{5, 50}),
                         [](const ::testing::TestParamInfo<Taps>& info) {
                             return std::to_string(info.param.count) + "TapsEvery" +
                                    std::to_string(info.param.spacingMs) + "ms";
                         });

} // namespace
} // namespace qov::approot::freezeroad
