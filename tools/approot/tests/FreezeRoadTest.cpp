// The screen follows every freeze on a healthy link: whoever freezes or runs imaging (the
// user's taps, the scanner's button, the scanner stopping by itself, the page left, the
// application in the background), the scanning page, the image hub, the cine and the scanner
// agree once the messages in flight have arrived.

#include "tools/approot/tests/FreezeRoad.h"

#include <gtest/gtest.h>

// A namespace of its own: the test program may be built as one unit with the other road tests.
namespace qov::approot::freezeroad {
namespace {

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
