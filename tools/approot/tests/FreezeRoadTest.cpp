// The screen follows every freeze on a healthy link: whoever freezes or runs imaging (the
// user's taps, the scanner's button, the scanner stopping by itself, the page left, the
// application in the background), the scanning page, the image hub, the cine and the scanner
// agree once the messages in flight have arrived.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/log/Hub.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A namespace of its own: the test program may be built as one unit with the other road tests.
namespace qov::approot::freezeroad {
namespace {

using stages::byName;
using stages::cineTimes;
using stages::keepRunning;
using stages::now;
using stages::settles;

class FreezeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        STAGE(road.build());
        QObject::connect(&road.composition().imageHub(), &ScanningMain::imageChanged,
                         [this](const ImageWrapper& shown) {
                             if (!shown.images || shown.images->empty()) {
                                 return;
                             }
                             ++framesShown;
                             lastShown = static_cast<std::int64_t>(shown.images->front().time());
                             if (frozenAt != 0 && lastShown > frozenAt &&
                                 road.composition().scanningPage().frozen()) {
                                 ++shownAfterTheFreeze;
                             }
                         });
        received = std::make_unique<stages::FramesReceived>(app());
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
    }

    Composition& app() { return road.composition(); }
    ScannerSite& scanner() { return road.scanner(); }

    /// Page, image hub and cine all frozen (true) or all live (false).
    bool screenIs(bool frozen) { return stages::screenIs(app(), frozen); }
    std::string screenState() {
        return stages::screenState(app()) + ", scanner running " +
               std::to_string(scanner().running());
    }

    /// Live frames taken after `since` reach the screen.
    void expectLiveFramesAfter(std::int64_t since) {
        EXPECT_TRUE(stages::framesShownAfter(app(), since)) << "no live frames: " << screenState();
    }

    /// The scanner stopped, as the application's last request left it.
    void waitForTheScannerStopped(std::size_t stopsBefore) {
        ASSERT_TRUE(settles([&] {
            return scanner().stops() > stopsBefore && !scanner().running();
        })) << "the scanner was not stopped";
    }

    /// Keeps the GUI thread busy until every frame the scanner sent has landed.
    bool caughtUpBusy() { return stages::framesLanded(*received, scanner(), false); }

    /// The stop has landed: its report has reached the application (a request round follows
    /// it on the wire), and so has every frame the scanner sent before it (since then it sends
    /// only this wait's markers, which the frozen cine drops), or it was lost, so that nothing
    /// older is on its way when it runs again.
    void waitForTheStopToLand() {
        STAGE(road.requestRound());
        ASSERT_TRUE(stages::framesLanded(*received, scanner()))
            << "frames sent before the stop did not come: " << received->account(scanner());
    }

    Road road;
    std::unique_ptr<stages::FramesReceived> received;
    /// The time after which no frame taken may show under a frozen page (0: none yet), and the
    /// frames stamped later that the screen showed while the page was frozen.
    std::int64_t frozenAt = 0;
    int shownAfterTheFreeze = 0;
    std::uint64_t framesShown = 0;
    std::int64_t lastShown = 0;
};

TEST_F(FreezeRoad, TheScannersButtonStopFreezesTheScreenAndOneTapMakesItLive) {
    const std::size_t runs = scanner().runs();
    QElapsedTimer clock;
    clock.start();
    scanner().pressButton(false);
    // How soon is recorded, not judged: a busy machine may take longer.
    ASSERT_TRUE(settles([&] { return screenIs(true); })) << screenState();
    RecordProperty("frozenMs", static_cast<int>(clock.elapsed()));

    // The scanner stopped itself and stays stopped: the application does not run it again.
    keepRunning(1000);
    EXPECT_TRUE(screenIs(true)) << screenState();
    EXPECT_FALSE(scanner().running());
    EXPECT_EQ(scanner().runs(), runs) << "the application ran the scanner again";
    EXPECT_EQ(app().coreUpdate().runState(), 0);

    // The user's one tap unfreezes everything.
    const std::int64_t tappedAt = now();
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(settles([&] { return screenIs(false) && scanner().running(); })) << screenState();
    expectLiveFramesAfter(tappedAt);
    EXPECT_EQ(scanner().runs(), runs + 1);
}

TEST_F(FreezeRoad, TheScannersButtonRunReleasesTheUsersFreezeWithoutARunOfItsOwn) {
    const std::size_t stops = scanner().stops();
    STAGE(road.freeze());
    ASSERT_NO_FATAL_FAILURE(waitForTheScannerStopped(stops));
    ASSERT_NO_FATAL_FAILURE(waitForTheStopToLand());
    const std::size_t runs = scanner().runs();

    // Frames taken after the press must not reach the screen before the page shows live.
    frozenAt = now();
    scanner().pressButton(true);
    ASSERT_TRUE(settles([&] { return screenIs(false); })) << screenState();
    expectLiveFramesAfter(frozenAt);
    keepRunning(500);
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the press under a frozen page";
    EXPECT_TRUE(screenIs(false)) << screenState();
    EXPECT_TRUE(scanner().running());
    STAGE(road.requestRound());
    EXPECT_EQ(scanner().runs(), runs) << "the application sent a run of its own";
    EXPECT_EQ(app().coreUpdate().runState(), 1);
}

TEST_F(FreezeRoad, TheScannerFreezingByItselfFreezesThePageWithItsReason) {
    const std::string reason = "Setting imaging to frozen because the probe froze automatically";
    auto lines = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    const log::Connection logged =
        log::connect(log::Level::info, [lines, mutex](const log::Info&, const auto& text) {
            const std::lock_guard<std::mutex> lock(*mutex);
            lines->push_back(*text);
        });
    const auto loggedReason = [&] {
        const std::lock_guard<std::mutex> lock(*mutex);
        return std::find(lines->begin(), lines->end(), reason) != lines->end();
    };
    const std::size_t runs = scanner().runs();

    scanner().freezeBySelf(driver::FreezeType::stationary);
    ASSERT_TRUE(settles([&] { return screenIs(true) && app().coreUpdate().stationary(); }))
        << screenState() << ", stationary " << app().coreUpdate().stationary();
    EXPECT_TRUE(loggedReason()) << "the page froze for another reason";
    keepRunning(500);
    EXPECT_EQ(scanner().runs(), runs);
    EXPECT_TRUE(screenIs(true)) << screenState();

    // The user's tap runs it again; the run's answer clears the flag.
    const std::int64_t tappedAt = now();
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(settles([&] {
        return screenIs(false) && scanner().running() && !app().coreUpdate().stationary();
    })) << screenState();
    expectLiveFramesAfter(tappedAt);
}

TEST_F(FreezeRoad, AChangeOfScannerWhileFrozenRunsTheNextScannerAndNeverTheOneLeft) {
    const std::size_t stops = scanner().stops();
    STAGE(road.freeze());
    ASSERT_NO_FATAL_FAILURE(waitForTheScannerStopped(stops));
    const std::size_t runs = scanner().runs();

    // The change releases the freeze only once the first scanner's set is withdrawn.
    const std::int64_t chosenAt = now();
    STAGE(road.chooseScannerOfTheSameModelWhileFrozen());
    EXPECT_TRUE(screenIs(false)) << screenState();
    expectLiveFramesAfter(chosenAt);
    keepRunning(500);
    EXPECT_EQ(scanner().runs(), runs) << "the scanner left was run";
    EXPECT_FALSE(scanner().running());
    EXPECT_EQ(road.secondScanner().runs(), 1u);
    EXPECT_TRUE(road.secondScanner().running());
}

/// A stop of the scanner's own, then a run of its own.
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

TEST_F(FreezeRoad, ARecordingEndedByAFreezeIsFiledWithWhatItRecorded) {
    model::CurrentExam& exam = app().currentExam();
    const std::size_t before = capturesOf(exam).size();
    const std::int64_t shownBeforeTheRecording = lastShown;
    STAGE(road.startRecording());
    const std::uint64_t shown = framesShown;
    ASSERT_TRUE(settles([&] { return framesShown >= shown + 10; }));

    const std::int64_t shownAtTheFreeze = lastShown;
    STAGE(road.freeze());
    const std::int64_t frozeAt = now();
    const std::vector<std::int64_t> held = cineTimes(app().cine());
    ASSERT_TRUE(settles([&] { return capturesOf(exam).size() == before + 1; }))
        << "the recording was not filed";
    EXPECT_FALSE(app().capture().captureInProgress());
    const exam::Capture clip = capturesOf(exam).back();
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    const exam::ImageRange& range = *clip.contexts[0].range;
    EXPECT_GT(range.first.time, shownBeforeTheRecording) << "a frame from before the recording";
    EXPECT_GE(range.last.time, shownAtTheFreeze) << "the frames shown up to the freeze are lost";
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(range.last.time, held.back()) << "the clip ends elsewhere than the frozen cine";
    EXPECT_LE(range.last.time, frozeAt);
}

/// A way imaging stops other than the user's freeze, and the way back.
struct Pause {
    const char* name;
    std::function<void(Composition&)> stop;
    std::function<void(Composition&)> resume;
};

class Paused : public FreezeRoad, public ::testing::WithParamInterface<Pause> {};

TEST_P(Paused, ImagingStopsAndComesBackLive) {
    const Pause& pause = GetParam();
    const std::size_t stops = scanner().stops();
    const std::size_t runs = scanner().runs();
    pause.stop(app());
    ASSERT_NO_FATAL_FAILURE(waitForTheScannerStopped(stops));
    EXPECT_TRUE(settles([&] { return app().cine().isFrozen() && app().imageHub().frozen(); }))
        << screenState();
    keepRunning(500);
    EXPECT_EQ(scanner().runs(), runs);
    EXPECT_FALSE(app().scanningPage().frozen()) << "the pause is not the user's freeze";

    const std::int64_t resumedAt = now();
    pause.resume(app());
    ASSERT_TRUE(settles([&] { return screenIs(false) && scanner().running(); })) << screenState();
    expectLiveFramesAfter(resumedAt);
    EXPECT_EQ(scanner().runs(), runs + 1);
}

INSTANTIATE_TEST_SUITE_P(
    FreezeRoad, Paused,
    ::testing::Values(
        Pause{"ThePageLeft", [](Composition& c) { c.scanningPage().setActive(false); },
              [](Composition& c) { c.scanningPage().setActive(true); }},
        Pause{"TheApplicationInTheBackground",
              [](Composition& c) { c.inputs().applicationState.set(Qt::ApplicationSuspended); },
              [](Composition& c) { c.inputs().applicationState.set(Qt::ApplicationActive); }}),
    byName<Pause>);

} // namespace
} // namespace qov::approot::freezeroad
