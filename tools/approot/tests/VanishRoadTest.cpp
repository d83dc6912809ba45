// The scanner goes away mid-work: its traffic ends without a close (every packet between the
// application and the scanner dropped), or its connection is reset. The loss is noticed in
// seconds, the image freezes with the frames from before it, a recording is filed with what
// it recorded, and the scanner that comes back stays frozen until the user unfreezes (or its
// button runs it, or the exam ends). Taps in a short hiccup end as the last tap left them.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::approot {
namespace {

using stages::cineTimes;
using stages::keepRunning;
using stages::now;
using stages::screenIs;
using stages::screenState;
using stages::settles;

std::vector<exam::Capture> captures(Road& road) {
    return capturesOf(road.composition().currentExam());
}

class VanishRoad : public ::testing::Test {
protected:
    void SetUp() override {
        QOV_REQUIRE_PRIVATE_NETWORK();
        STAGE(road.build());
        QObject::connect(&road.composition().imageHub(), &ScanningMain::imageChanged,
                         [this](const ImageWrapper& shown) {
                             if (shown.images && !shown.images->empty()) {
                                 ++framesShown;
                                 lastShown =
                                     static_cast<std::int64_t>(shown.images->front().time());
                                 if (frozenAt != 0 && lastShown > frozenAt &&
                                     road.composition().scanningPage().frozen()) {
                                     ++shownAfterTheFreeze;
                                 }
                             }
                         });
        QObject::connect(&road.composition().cineSlider(), &model::CineSlider::trimTimesChanged,
                         [this](std::uint64_t start, std::uint64_t end) {
                             ++trims;
                             trimmed = {start, end};
                         });
        QObject::connect(&road.composition().capture(), &model::Capture::notify,
                         [this](NotificationType, const QString& text) { notices << text; });
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
    }

    void TearDown() override {
        if (away) {
            test::PrivateNetwork::comeBack();
        }
    }

    void vanish() {
        test::PrivateNetwork::vanish();
        away = true;
    }
    void comeBack() {
        test::PrivateNetwork::comeBack();
        away = false;
    }

    bool linked() { return road.composition().connectTcp().isConnected().get(); }

    /// Waits for the link to be noticed lost; the milliseconds it took, or -1.
    qint64 waitForLoss(int limitMs) {
        QElapsedTimer clock;
        clock.start();
        return settles([&] { return !linked(); }, limitMs) ? clock.elapsed() : -1;
    }

    /// The scanner is back: linked again, sent the scripts on screen again, ready.
    void waitForReturn(std::size_t connections, std::size_t uploads) {
        ASSERT_TRUE(settles(
            [&] {
                return road.scanner().connections() > connections && linked() &&
                       road.scanner().uploads() > uploads &&
                       road.composition().coreUpdate().probeReady().get();
            },
            30000))
            << "the scanner did not come back";
    }

    /// The image is frozen as by the user: the cine, the scanning page and the scanner's
    /// imaging, which the user's unfreeze releases. The image hub hears of the cine's freeze
    /// through the GUI thread's queue, so it is waited for.
    void expectFrozenByTheLoss() {
        Composition& c = road.composition();
        EXPECT_TRUE(settles([&] { return screenIs(c, true); })) << screenState(c);
    }

    /// The user taps freeze: the cine freezes at once, whether or not the scanner answers.
    void freezeNow() {
        Composition& c = road.composition();
        c.setImagingHeld(true);
        frozenAt = now();
        EXPECT_TRUE(c.scanningPage().frozen());
        EXPECT_TRUE(c.cine().isFrozen()) << "the cine waits for the scanner";
    }

    /// Back, and the scanner not run: the cine keeps `held` until the user unfreezes, then
    /// shows live frames of the scanner that came back.
    void expectHeldUntilTheUnfreeze(const std::vector<std::int64_t>& held, std::size_t runs,
                                    std::int64_t returnedAt) {
        Composition& c = road.composition();
        keepRunning(500);
        EXPECT_EQ(road.scanner().runs(), runs);
        expectFrozenByTheLoss();
        EXPECT_EQ(cineTimes(c.cine()), held);
        STAGE(road.unfreeze());
        EXPECT_GT(lastShown, returnedAt);
        EXPECT_FALSE(c.scanningPage().frozen());
        EXPECT_FALSE(c.cine().isFrozen());
    }

    /// The frozen cine reached the screen: its frames bound anew on the slider, which a
    /// clip of them takes its range from.
    void waitForTheFrozenCine(std::uint64_t trimsBefore) {
        Composition& c = road.composition();
        ASSERT_TRUE(settles([&] {
            return c.imageHub().frozen() && c.cineSlider().frameCount() > 1 && trims > trimsBefore;
        })) << "the frozen cine did not reach the screen";
    }

    Road road;
    bool away = false;
    /// When the user froze (0: not yet), and the frames stamped later that the screen showed
    /// while the page was frozen.
    std::int64_t frozenAt = 0;
    int shownAfterTheFreeze = 0;
    /// The capture's notices to the user.
    QStringList notices;
    std::pair<std::uint64_t, std::uint64_t> trimmed;
    std::uint64_t trims = 0;
    std::uint64_t framesShown = 0;
    std::int64_t lastShown = 0;
};

TEST_F(VanishRoad, AnIdleScannerGoneSilentIsNoticedFrozenWithItsFramesAndStaysFrozenWhenBack) {
    Composition& c = road.composition();
    const std::size_t connections = road.scanner().connections();
    const std::size_t uploads = road.scanner().uploads();
    const std::size_t runs = road.scanner().runs();
    const std::size_t stops = road.scanner().stops();
    const std::uint64_t trimsBefore = trims;

    vanish();
    // Taken once the rule is in place: no frame stamped later can arrive.
    const std::int64_t vanishedAt = now();
    // The newest frame on the screen by then; frames taken before the vanish may still have
    // been on their way on a busy machine, and it is the bound of what the loss keeps.
    const std::int64_t shownAtTheVanish = lastShown;
    // Five seconds without an answer to the keep-alive probes; the last answer came before
    // the vanish. How soon is recorded, not judged: a busy machine hands it over later.
    const qint64 noticedMs = waitForLoss(8000);
    ASSERT_GE(noticedMs, 0) << "the loss was not noticed";
    RecordProperty("noticedMs", static_cast<int>(noticedMs));
    expectFrozenByTheLoss();

    // The cine holds the frames from before the loss, up to it.
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    ASSERT_GE(held.size(), 2u);
    EXPECT_LE(held.back(), vanishedAt);
    EXPECT_GE(held.back(), shownAtTheVanish) << "the frames before the loss are gone";

    // A clip captured now holds them.
    ASSERT_NO_FATAL_FAILURE(waitForTheFrozenCine(trimsBefore));
    STAGE(road.captureCine());
    const exam::Capture clip = captures(road).back();
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    EXPECT_LE(clip.contexts[0].range->last.time, vanishedAt);
    EXPECT_GE(clip.contexts[0].range->last.time, held.front());

    // Back at the same address: relinked, the scripts uploaded again, the scanner told to
    // stay stopped; the cine still holds the same frames.
    comeBack();
    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    ASSERT_TRUE(settles([&] { return road.scanner().stops() > stops; }))
        << "the scanner was not told to stay stopped";
    ASSERT_NO_FATAL_FAILURE(expectHeldUntilTheUnfreeze(held, runs, now()));
}

TEST_F(VanishRoad, ARecordingWhenTheScannerGoesSilentIsFiledWithWhatItRecorded) {
    const std::size_t before = captures(road).size();
    // The recording empties the cine of what was shown until now; a frame taken just before
    // the tap and still on its way may be its first.
    const std::int64_t shownAtTheTap = lastShown;
    ASSERT_GT(shownAtTheTap, 0);
    STAGE(road.startRecording());
    const std::uint64_t shown = framesShown;
    ASSERT_TRUE(settles([&] { return framesShown >= shown + 10; }));

    vanish();
    // Taken once the rule is in place: no frame stamped later can arrive.
    const std::int64_t vanishedAt = now();
    // Shown by then, so recorded; later ones taken before the vanish may still come.
    const std::int64_t shownAtTheVanish = lastShown;
    ASSERT_GE(waitForLoss(12000), 0) << "the loss was not noticed";
    ASSERT_TRUE(settles([&] { return captures(road).size() == before + 1; }))
        << "the recording was not filed";
    EXPECT_FALSE(road.composition().capture().captureInProgress());
    expectFrozenByTheLoss();

    const exam::Capture clip = captures(road).back();
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    const exam::ImageRange& range = *clip.contexts[0].range;
    EXPECT_GT(range.first.time, shownAtTheTap) << "a frame shown before the recording";
    EXPECT_LE(range.last.time, vanishedAt) << "a frame from after the loss";
    EXPECT_GE(range.last.time, shownAtTheVanish) << "the frames up to the loss are lost";
}

TEST_F(VanishRoad, ARecordingWhoseLinkIsResetIsFiledAndTheCineStaysFrozenUntilTheUnfreeze) {
    Composition& c = road.composition();
    const std::size_t before = captures(road).size();
    const std::size_t connections = road.scanner().connections();
    const std::size_t uploads = road.scanner().uploads();
    const std::size_t runs = road.scanner().runs();
    STAGE(road.startRecording());
    const std::uint64_t shown = framesShown;
    ASSERT_TRUE(settles([&] { return framesShown >= shown + 10; }));

    road.scanner().resetSession();
    ASSERT_GE(waitForLoss(5000), 0) << "the reset was not noticed";
    const std::int64_t noticedAt = now();
    ASSERT_TRUE(settles([&] { return captures(road).size() == before + 1; }))
        << "the recording was not filed";
    expectFrozenByTheLoss();
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    ASSERT_GE(held.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    const std::int64_t returnedAt = now();
    // The clip ended at the loss: no frame of the scanner that came back.
    keepRunning(500);
    const exam::Capture clip = captures(road).back();
    ASSERT_EQ(captures(road).size(), before + 1);
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    EXPECT_LE(clip.contexts[0].range->last.time, noticedAt);
    EXPECT_EQ(clip.contexts[0].range->last.time, held.back());
    ASSERT_NO_FATAL_FAILURE(expectHeldUntilTheUnfreeze(held, runs, returnedAt));
}

TEST_F(VanishRoad, AnUnfreezeWhileTheScannerIsAwayLetsItRunOnceItIsBack) {
    Composition& c = road.composition();
    const std::size_t connections = road.scanner().connections();
    const std::size_t uploads = road.scanner().uploads();
    const std::size_t runs = road.scanner().runs();
    vanish();
    ASSERT_GE(waitForLoss(8000), 0) << "the loss was not noticed";
    expectFrozenByTheLoss();

    // The user's unfreeze releases the hold; with nothing to run, the cine stays frozen.
    c.setImagingHeld(false);
    EXPECT_FALSE(c.scanningPage().frozen());
    keepRunning(500);
    EXPECT_TRUE(c.cine().isFrozen());

    // Back, the scanner runs at once and live frames come.
    comeBack();
    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    const std::int64_t returnedAt = now();
    ASSERT_TRUE(settles([&] { return road.scanner().runs() > runs && !c.cine().isFrozen(); }))
        << "the scanner was not run again";
    STAGE(road.receiveFrames());
    // It imaged while away: the cine may go live just before `returnedAt`, and frames taken
    // before it then come first.
    ASSERT_TRUE(stages::framesShownAfter(c, returnedAt)) << "no live frames: " << screenState(c);
    EXPECT_GT(lastShown, returnedAt);
}

TEST_F(VanishRoad, ASilenceUnderTwoSecondsDropsNothing) {
    Composition& c = road.composition();
    const std::size_t connections = road.scanner().connections();
    vanish();
    keepRunning(1500);
    comeBack();
    // Well past the time a loss takes to be noticed: the link held all along.
    keepRunning(6000);
    EXPECT_TRUE(linked());
    EXPECT_EQ(road.scanner().connections(), connections);
    EXPECT_FALSE(c.cine().isFrozen());
    EXPECT_FALSE(c.scanningPage().frozen());
    const std::uint64_t shown = framesShown;
    EXPECT_TRUE(settles([&] { return framesShown >= shown + 5; })) << "the image is not live";
}

TEST_F(VanishRoad, AFreezeTappedIntoTheSilenceHoldsTheFramesUpToItAndACaptureTakesThem) {
    Composition& c = road.composition();
    const std::size_t before = captures(road).size();
    const std::uint64_t trimsBefore = trims;
    vanish();
    // Taken once the rule is in place: no frame stamped later can arrive.
    const std::int64_t vanishedAt = now();
    keepRunning(1500);
    ASSERT_TRUE(linked());
    // The newest frame from before the silence that reached the screen by the tap (on a slow
    // machine, frames still on their way then are dropped by the frozen cine).
    const std::int64_t shownAtTheTap = lastShown;

    // The stop the freeze sends is never answered; the image freezes all the same.
    ASSERT_NO_FATAL_FAILURE(freezeNow());
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    ASSERT_GE(held.size(), 2u);
    EXPECT_LE(held.back(), vanishedAt);
    EXPECT_GE(held.back(), shownAtTheTap) << "the frames on the screen at the tap are gone";
    ASSERT_NO_FATAL_FAILURE(waitForTheFrozenCine(trimsBefore));

    // A capture tap takes the frozen frames: no recording starts, nothing empties them.
    keepRunning(1500);
    STAGE(road.captureCine());
    EXPECT_FALSE(c.capture().captureInProgress());
    ASSERT_EQ(captures(road).size(), before + 1);
    const exam::Capture clip = captures(road).back();
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    EXPECT_LE(clip.contexts[0].range->last.time, held.back());
    EXPECT_GE(clip.contexts[0].range->first.time, held.front());
    EXPECT_EQ(cineTimes(c.cine()), held);

    // The unanswered stop ends the link at the kernel's limit; what the user froze stays.
    ASSERT_GE(waitForLoss(20000), 0) << "the loss was not noticed";
    expectFrozenByTheLoss();
    keepRunning(500);
    EXPECT_EQ(cineTimes(c.cine()), held);
    EXPECT_EQ(captures(road).size(), before + 1);
    EXPECT_FALSE(c.capture().captureInProgress());
    EXPECT_TRUE(notices.filter(QStringLiteral("No images")).isEmpty())
        << notices.join('\n').toStdString();
}

TEST_F(VanishRoad, AFreezeInAShortOutageKeepsTheScreenFrozenAndTheUnfreezeBringsLiveFrames) {
    Composition& c = road.composition();
    const std::size_t stops = road.scanner().stops();
    vanish();
    keepRunning(1000);
    ASSERT_NO_FATAL_FAILURE(freezeNow());
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    keepRunning(5000);
    comeBack();

    // The link held through the outage; the stop gets through and the scanner stops, after
    // it sent frames taken after the freeze.
    ASSERT_TRUE(settles([&] { return road.scanner().stops() > stops; }))
        << "the stop never reached the scanner";
    keepRunning(1000);
    EXPECT_TRUE(linked());
    EXPECT_TRUE(c.scanningPage().frozen());
    EXPECT_EQ(cineTimes(c.cine()), held) << "frames from after the freeze reached the cine";
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the freeze reached the screen";

    const std::int64_t unfrozenAt = now();
    STAGE(road.unfreeze());
    EXPECT_GT(lastShown, unfrozenAt);
    EXPECT_EQ(shownAfterTheFreeze, 0);
}

TEST_F(VanishRoad, TheUsersPlaceInAFrozenCineOutlastsTheScannersStopAndTheRelinksStop) {
    Composition& c = road.composition();
    const std::uint64_t before = framesShown;
    ASSERT_TRUE(settles([&] { return framesShown >= before + 20; }));
    STAGE(road.freeze());
    model::CineSlider& slider = c.cineSlider();
    ASSERT_GE(slider.frameCount(), 6);
    std::uint64_t shownFrameEnd = 0;
    const QMetaObject::Connection showing =
        QObject::connect(&c.imageHub(), &ScanningMain::frameChanged,
                         [&](qulonglong, qulonglong end) { shownFrameEnd = end; });
    slider.moveLeftTick(2);
    slider.moveRightTick(slider.frameCount() / 2);
    // The cine shows the place on its own thread: the screen has it once its frame arrives.
    const bool placeShown = settles([&] { return shownFrameEnd == trimmed.second; });
    QObject::disconnect(showing);
    ASSERT_TRUE(placeShown) << "the screen did not show the place";
    const auto place = std::make_pair(slider.leftTick(), slider.rightTick());
    const auto trim = trimmed;
    const std::int64_t shown = lastShown;
    const std::uint64_t trimsBefore = trims;
    ASSERT_LT(shown, cineTimes(c.cine()).back()) << "the place is the newest frame";

    // The link resets and comes back; imaging held, the scanner is told to stay stopped and
    // reports it.
    const std::size_t connections = road.scanner().connections();
    const std::size_t uploads = road.scanner().uploads();
    const std::size_t stops = road.scanner().stops();
    road.scanner().resetSession();
    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    ASSERT_TRUE(settles([&] { return road.scanner().stops() > stops; }))
        << "the scanner was not told to stay stopped";
    keepRunning(1000);
    EXPECT_EQ(std::make_pair(slider.leftTick(), slider.rightTick()), place);
    EXPECT_EQ(trimmed, trim);
    EXPECT_EQ(trims, trimsBefore) << "the trim range was set anew";
    EXPECT_EQ(lastShown, shown) << "another frame is shown";
}

TEST_F(VanishRoad, AButtonRunAfterARelinkReleasesTheHoldAndTheCineGivesUpTheFramesBeforeTheLoss) {
    Composition& c = road.composition();
    ScannerSite& scanner = road.scanner();
    const std::size_t connections = scanner.connections();
    const std::size_t uploads = scanner.uploads();
    const std::size_t stops = scanner.stops();
    scanner.resetSession();
    ASSERT_GE(waitForLoss(5000), 0) << "the reset was not noticed";
    expectFrozenByTheLoss();
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    ASSERT_GE(held.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    ASSERT_TRUE(settles([&] { return scanner.stops() > stops && !scanner.running(); }))
        << "the scanner was not told to stay stopped";
    keepRunning(500);
    ASSERT_EQ(cineTimes(c.cine()), held);
    const std::size_t runs = scanner.runs();

    // The button is the user's unfreeze, made on the scanner: frames taken after the press
    // reach the screen only once the page shows live.
    frozenAt = now();
    scanner.pressButton(true);
    ASSERT_TRUE(settles([&] { return screenIs(c, false); })) << screenState(c);
    STAGE(road.receiveFrames());
    EXPECT_GT(lastShown, frozenAt);
    const std::vector<std::int64_t> shown = cineTimes(c.cine());
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(shown.front(), held.back()) << "the cine kept frames from before the loss";
    keepRunning(500);
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the press under a frozen page";
    EXPECT_TRUE(scanner.running());
    EXPECT_EQ(scanner.runs(), runs) << "the application ran the scanner itself";
}

TEST_F(VanishRoad, AnExamEndedWhileTheScannerIsAwayShowsLiveAndTheCineWaitsForTheScanner) {
    Composition& c = road.composition();
    ScannerSite& scanner = road.scanner();
    const std::size_t connections = scanner.connections();
    const std::size_t uploads = scanner.uploads();
    const std::size_t runs = scanner.runs();
    const QUuid examID = c.currentExam().examID();
    // Only the scanner's commands go silent: the cloud's peers stay reachable for the end.
    test::PrivateNetwork::vanish(scanner.commandPort());
    away = true;
    ASSERT_GE(waitForLoss(8000), 0) << "the loss was not noticed";
    expectFrozenByTheLoss();

    STAGE(road.finishExam());
    ASSERT_TRUE(settles([&] { return !c.scanningPage().frozen(); }))
        << "the exam's end did not release the hold";
    keepRunning(500);
    EXPECT_TRUE(c.cine().isFrozen()) << "the cine went live with no scanner";
    // The scanner is cut off and receives nothing: what the application asked is what counts.
    // The release asks nothing of a scanner away; a run asked would leave the run state
    // running, or fail with an error.
    EXPECT_EQ(c.coreUpdate().runState(), 2) << "a run or stop was asked of the scanner away";
    const QString errors = road.errors().join(QStringLiteral("; "));
    const bool failedRequest = errors.contains(QLatin1String("Unable to start sequence")) ||
                               errors.contains(QLatin1String("Unable to stop sequence"));
    EXPECT_FALSE(failedRequest) << errors.toStdString();
    EXPECT_NE(c.currentExam().examID(), examID);

    comeBack();
    ASSERT_NO_FATAL_FAILURE(waitForReturn(connections, uploads));
    const std::int64_t returnedAt = now();
    ASSERT_TRUE(settles([&] { return scanner.runs() > runs && !c.cine().isFrozen(); }))
        << "the scanner was not run again";
    STAGE(road.receiveFrames());
    // As after an unfreeze while away: frames taken before `returnedAt` may come first.
    ASSERT_TRUE(stages::framesShownAfter(c, returnedAt)) << "no live frames: " << screenState(c);
    EXPECT_GT(lastShown, returnedAt);
    EXPECT_FALSE(c.scanningPage().frozen());
}

TEST_F(VanishRoad, TheButtonsStopAndRunInsideAShortDropEndLive) {
    Composition& c = road.composition();
    ScannerSite& scanner = road.scanner();
    stages::OwnReports reports(c);
    const std::size_t runs = scanner.runs();
    const std::size_t stops = scanner.stops();
    const std::size_t connections = scanner.connections();

    // Both reports wait on the scanner's side and come together when the drop ends, while the
    // GUI thread is busy (drawing, on a phone): the cine follows both before the page hears.
    const std::int64_t before = now();
    vanish();
    QElapsedTimer drop;
    drop.start();
    scanner.pressButton(false);
    keepRunning(150);
    scanner.pressButton(true);
    keepRunning(static_cast<int>(std::max<qint64>(100, 500 - drop.elapsed())));
    comeBack();
    ASSERT_TRUE(reports.busyUntilArrived(2)) << "the reports did not come";

    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    ASSERT_NO_FATAL_FAILURE(stages::expectLiveSince(road, before));
    EXPECT_TRUE(linked());
    EXPECT_EQ(scanner.connections(), connections);
    STAGE(road.requestRound());
    EXPECT_EQ(scanner.runs(), runs) << "the application ran the scanner";
    EXPECT_EQ(scanner.stops(), stops) << "the application stopped the scanner";
    ASSERT_NO_FATAL_FAILURE(stages::expectClipSince(road, before));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QStringLiteral("; ")).toStdString();
}

/// Taps inside a hiccup of the whole network: the user froze at its start, then taps
/// `taps` more times, `spacingMs` apart; the link holds throughout.
struct Hiccup {
    int spacingMs;
    int taps;
};

class VanishHiccup : public VanishRoad, public ::testing::WithParamInterface<Hiccup> {};

TEST_P(VanishHiccup, TapsInAHiccupEndAsTheLastTapLeftThem) {
    Composition& c = road.composition();
    ScannerSite& scanner = road.scanner();
    const Hiccup hiccup = GetParam();
    const std::size_t runs = scanner.runs();
    const std::size_t stops = scanner.stops();
    const std::size_t connections = scanner.connections();

    vanish();
    QElapsedTimer silence;
    silence.start();
    ASSERT_NO_FATAL_FAILURE(freezeNow());
    const std::vector<std::int64_t> held = cineTimes(c.cine());
    ASSERT_GE(held.size(), 2u);
    std::int64_t lastTapAt = 0;
    for (int tap = 0; tap < hiccup.taps; ++tap) {
        keepRunning(tap == 0 ? 50 : hiccup.spacingMs);
        c.scanningPage().toggleFreeze();
        lastTapAt = now();
        if (c.scanningPage().frozen()) {
            frozenAt = lastTapAt;
        }
    }
    // A hiccup of 0.3 to 0.9 s: far under what ends a link.
    keepRunning(static_cast<int>(std::max<qint64>(100, 300 - silence.elapsed())));
    comeBack();

    // Every request of the taps reaches the scanner, in order, once the link is back.
    const std::size_t wantedRuns = runs + static_cast<std::size_t>(hiccup.taps + 1) / 2;
    const std::size_t wantedStops = stops + 1 + static_cast<std::size_t>(hiccup.taps) / 2;
    ASSERT_TRUE(settles([&] {
        return scanner.runs() >= wantedRuns && scanner.stops() >= wantedStops;
    })) << "runs "
        << scanner.runs() - runs << ", stops " << scanner.stops() - stops;
    keepRunning(1000);
    EXPECT_EQ(scanner.runs(), wantedRuns);
    EXPECT_EQ(scanner.stops(), wantedStops);
    EXPECT_TRUE(linked());
    EXPECT_EQ(scanner.connections(), connections);
    EXPECT_EQ(shownAfterTheFreeze, 0) << "frames from after the last freeze reached the screen";
    if (hiccup.taps % 2 == 0) {
        EXPECT_FALSE(scanner.running());
        EXPECT_TRUE(screenIs(c, true)) << screenState(c);
        EXPECT_EQ(cineTimes(c.cine()), held) << "the frozen frames were replaced";
    } else {
        EXPECT_TRUE(settles([&] { return scanner.running() && screenIs(c, false); }))
            << screenState(c) << ", scanner " << scanner.running();
        STAGE(road.receiveFrames());
        EXPECT_GT(lastShown, lastTapAt);
    }
}

INSTANTIATE_TEST_SUITE_P(VanishRoad, VanishHiccup,
                         ::testing::Values(Hiccup{100, 2}, Hiccup{200, 2}, Hiccup{300, 2},
                                           Hiccup{100, 3}, Hiccup{200, 3}, Hiccup{300, 3}),
                         [](const ::testing::TestParamInfo<Hiccup>& info) {
                             return std::string(info.param.taps % 2 == 0 ? "EndsFrozen"
                                                                         : "EndsLive") +
                                    std::to_string(info.param.spacingMs) + "ms";
                         });

/// Seconds from the freeze to the choice of the second scanner: before and after the kernel
/// ends the first scanner's link, both before the first link's linger ends.
class VanishOneOfTwo : public VanishRoad, public ::testing::WithParamInterface<int> {};

TEST_P(VanishOneOfTwo, AScannerChosenWhileTheFirstGoesSilentKeepsItsLink) {
    Composition& c = road.composition();
    // The first scanner alone goes silent: its commands, and its frames.
    test::PrivateNetwork::vanish(road.scanner().commandPort());
    road.scanner().stopStreaming();
    away = true;
    keepRunning(500);
    ASSERT_NO_FATAL_FAILURE(freezeNow());
    QElapsedTimer sinceTheFreeze;
    sinceTheFreeze.start();
    keepRunning(GetParam());

    // The change of scanner releases the freeze: the page and the cine go live, and the
    // second scanner runs once its set is uploaded, never told to stop first.
    STAGE(road.chooseScannerOfTheSameModelWhileFrozen());
    // Linked to the second scanner: a drop from now on is its link's.
    int dropped = 0;
    QObject::connect(&c.connectTcp(), &ConnectTCP::connectionDropped, [&] { ++dropped; });
    ScannerSite& second = road.secondScanner();
    EXPECT_EQ(second.runs(), 1u);
    EXPECT_EQ(second.stops(), 0u);
    EXPECT_TRUE(second.running());
    const std::int64_t chosenAt = now();
    STAGE(road.receiveFrames());
    // The cine went live before `chosenAt`: frames taken before it may come first.
    ASSERT_TRUE(stages::framesShownAfter(c, chosenAt)) << "no live frames: " << screenState(c);
    EXPECT_GT(lastShown, chosenAt);
    EXPECT_EQ(second.runs(), 1u) << "the second scanner was run again";
    EXPECT_EQ(shownAfterTheFreeze, 0);

    // Past the kernel's end of the first link and its linger: the second link stays, live.
    keepRunning(static_cast<int>(std::max<qint64>(15000 - sinceTheFreeze.elapsed(), 1000)));
    EXPECT_EQ(dropped, 0) << "a loss was reported";
    EXPECT_TRUE(linked());
    EXPECT_EQ(second.connections(), 1u);
    EXPECT_FALSE(c.scanningPage().frozen());
    EXPECT_FALSE(c.cine().isFrozen());
    const std::uint64_t shown = framesShown;
    EXPECT_TRUE(settles([&] { return framesShown >= shown + 5; })) << "the image is not live";
}

INSTANTIATE_TEST_SUITE_P(ChosenAfter, VanishOneOfTwo, ::testing::Values(6500, 9000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

} // namespace
} // namespace qov::approot
