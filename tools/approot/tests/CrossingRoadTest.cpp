// A change the scanner makes of its own (its button, an automatic freeze) that crosses a
// request of the application's on the network: the user's tap, another page opened, the
// current application chosen again, the run after a drop. Once the messages have arrived the
// scanning page, the image hub, the cine and the scanner agree, and a capture tap files the
// right frames. Each crossing is made steady by the scanner making its change just as the
// request reaches it, or by keeping the GUI thread busy until the reports reached the cine.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningModel.h"

#include <QMetaObject>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A namespace of its own: the road's test files may be compiled together.
namespace qov::approot::crossingroad {
namespace {

using driver::FreezeType;
using stages::cineTimes;
using stages::keepRunning;
using stages::now;
using stages::settles;

class CrossingRoad : public ::testing::Test {
protected:
    void SetUp() override {
        QOV_REQUIRE_PRIVATE_NETWORK();
        STAGE(road.build());
        QObject::connect(&app().capture(), &model::Capture::notify,
                         [this](NotificationType, const QString& text) { notices << text; });
        QObject::connect(&app().coreUpdate(), &CoreUpdate::onProbeReady, [this](bool ready) {
            if (ready) {
                runsAtReady = scanner().runs();
            }
        });
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
        countRequestsFromNow();
    }

    Composition& app() { return road.composition(); }
    ScannerSite& scanner() { return road.scanner(); }
    bool linked() { return app().connectTcp().isConnected().get(); }

    void countRequestsFromNow() {
        runs = scanner().runs();
        stops = scanner().stops();
    }

    std::string state() {
        return stages::screenState(app()) + ", scanner running " +
               std::to_string(scanner().running()) + ", run state " +
               std::to_string(app().coreUpdate().runState()) + ", runs " +
               std::to_string(scanner().runs() - runs) + ", stops " +
               std::to_string(scanner().stops() - stops);
    }

    /// The application's requests and the screen have reached the state the case ends in.
    bool reached(bool frozen, std::size_t wantedRuns, std::size_t wantedStops) {
        return scanner().runs() - runs >= wantedRuns && scanner().stops() - stops >= wantedStops &&
               stages::screenIs(app(), frozen) && scanner().running() != frozen &&
               app().coreUpdate().runState() == (frozen ? 0 : 1) &&
               app().coreUpdate().probeReady().get();
    }

    /// Once that state is reached, and 3.5 s later: the application asked `wantedRuns` runs
    /// and `wantedStops` stops since the case began; the page, the image hub, the cine and the
    /// scanner agree, all frozen or all live; and a capture tap files the right frames.
    void expectAgreement(bool frozen, std::size_t wantedRuns, std::size_t wantedStops) {
        // The slowest honest order after a case's last action: the set's upload refused once
        // (sent as the link came back, or crossed by a withdrawal), sent again after the
        // update's 1 s retry delay, then the run. The work besides took under 50 ms at a load
        // of 46 on 15 cores: 3.5 s holds the delay and the work on a busy machine (four times
        // as long under a sanitizer). Judged below whether or not the state came.
        settles([&] { return reached(frozen, wantedRuns, wantedStops); }, 3500 * sanitizerSlowdown);
        // A request no honest order makes comes in this silence: it outlasts the road's
        // longest pause, the connection's 3 s before it gives up a disconnection.
        keepRunning(3500);
        STAGE(road.requestRound());
        EXPECT_EQ(scanner().runs() - runs, wantedRuns) << state();
        EXPECT_EQ(scanner().stops() - stops, wantedStops) << state();
        if (frozen) {
            ASSERT_NO_FATAL_FAILURE(expectFrozen());
        } else {
            ASSERT_NO_FATAL_FAILURE(expectLive());
        }
        EXPECT_TRUE(notices.isEmpty()) << notices.join(QStringLiteral("; ")).toStdString();
    }

    /// All live with the scanner running, frames taken after its last run on the screen, and
    /// a capture tap records new frames.
    void expectLive() {
        ASSERT_TRUE(stages::screenIs(app(), false) && scanner().running()) << state();
        EXPECT_EQ(app().coreUpdate().runState(), 1);
        const std::int64_t lastRun = scanner().lastRunAt();
        ASSERT_TRUE(stages::framesShownAfter(app(), lastRun))
            << "no frames taken after the last run: " << state();
        ASSERT_NO_FATAL_FAILURE(stages::expectClipSince(road, lastRun));
    }

    /// All frozen with the scanner stopped, and a capture tap files a clip of what the cine
    /// holds.
    void expectFrozen() {
        ASSERT_TRUE(stages::screenIs(app(), true) && !scanner().running()) << state();
        EXPECT_EQ(app().coreUpdate().runState(), 0);
        const std::vector<std::int64_t> held = cineTimes(app().cine());
        ASSERT_GE(held.size(), 2u) << "the frozen cine holds too little to capture";
        STAGE(road.captureCine());
        const exam::Capture clip = capturesOf(app().currentExam()).back();
        ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
        const exam::ImageRange& range = *clip.contexts[0].range;
        EXPECT_EQ(range.last.time, held.back());
        EXPECT_NE(std::find(held.begin(), held.end(), range.first.time), held.end())
            << "the clip begins on a frame the cine does not hold";
    }

    /// The scanner was run after the newest upload of its set.
    void expectRunAfterTheUpload() {
        EXPECT_GE(runsAtReady, 0) << "no upload";
        EXPECT_GT(static_cast<std::int64_t>(scanner().runs()), runsAtReady)
            << "no run after the upload";
    }

    Road road;
    std::size_t runs = 0;
    std::size_t stops = 0;
    /// The runs the scanner had been asked for when its set was last uploaded.
    std::int64_t runsAtReady = -1;
    QStringList notices;
};

TEST_F(CrossingRoad, ADoublePressCrossedByTheUsersFreezeEndsLive) {
    stages::OwnReports reports(app());
    // The button stops and runs imaging just as the tap's stop reaches the scanner, which
    // obeys the stop last: the page hears of the presses after the tap.
    scanner().crossNextRequest(false, {{FreezeType::button, false}, {FreezeType::button, true}});
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(app().scanningPage().frozen());
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    // The page follows the scanner's last press; the application runs the scanner it stopped.
    ASSERT_NO_FATAL_FAILURE(expectAgreement(false, 1, 1));
}

TEST_F(CrossingRoad, ARunAndStopOfTheButtonCrossedByTheUsersUnfreezeEndFrozen) {
    const std::size_t before = scanner().stops();
    STAGE(road.freeze());
    ASSERT_TRUE(settles([&] { return scanner().stops() > before && !scanner().running(); }));
    STAGE(road.requestRound()); // the stop's report has landed
    countRequestsFromNow();
    stages::OwnReports reports(app());

    // The button runs and stops imaging just as the unfreeze's run reaches the scanner, which
    // obeys the run last. The page hears of the presses once the cine holds frames of it.
    scanner().crossNextRequest(true, {{FreezeType::button, true}, {FreezeType::button, false}});
    const std::int64_t tappedAt = now();
    app().scanningPage().toggleFreeze();
    ASSERT_FALSE(app().scanningPage().frozen());
    ASSERT_TRUE(stages::busyUntilTheCineHolds(app().cine(), 3, tappedAt)) << state();
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    // The page follows the scanner's last press; the application stops the scanner it ran.
    ASSERT_NO_FATAL_FAILURE(expectAgreement(true, 1, 1));
}

TEST_F(CrossingRoad, AnotherPageOpenedBetweenTheTwoPressesThenBackEndsLive) {
    stages::OwnReports reports(app());
    // The button stops imaging, and the user opens another page before the scanning page
    // heard of it: the page's hold sends a stop, which the button's run crosses.
    scanner().crossNextRequest(false, {{FreezeType::button, true}});
    scanner().pressButton(false);
    app().scanningPage().setActive(false);
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    app().scanningPage().setActive(true);
    ASSERT_NO_FATAL_FAILURE(expectAgreement(false, 1, 1));
}

TEST_F(CrossingRoad, TheCurrentApplicationChosenAgainRightAfterADoublePressRunsAfterItsUpload) {
    stages::OwnReports reports(app());
    // The choice withdraws the set, which stops the scanner; the button stops and runs
    // imaging just as that stop reaches it.
    scanner().crossNextRequest(false, {{FreezeType::button, false}, {FreezeType::button, true}});
    ASSERT_TRUE(stages::chooseApplication(app(), app().workflowApplication()));
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    ASSERT_NO_FATAL_FAILURE(expectAgreement(false, 1, 1));
    expectRunAfterTheUpload();
}

TEST_F(CrossingRoad, TheCurrentApplicationChosenAgainWhileThePageHearsTheStopRunsAfterItsUpload) {
    stages::OwnReports reports(app());
    // The user chooses the application again as the page hears of the button's stop, before
    // it hears of the button's run.
    int chosen = 0;
    bool loaded = false;
    QObject choosing; // connected after the page: the page has heard of the stop
    QObject::connect(&app().coreUpdate(), &CoreUpdate::onProbeRunStop, &choosing,
                     [&](const FreezeInfo& info) {
                         if (chosen == 0 && info.type == FreezeType::button && !info.running) {
                             ++chosen;
                             loaded = stages::chooseApplication(app(), app().workflowApplication());
                         }
                     });
    scanner().pressButton(false);
    scanner().pressButton(true);
    ASSERT_TRUE(reports.relayed(2)) << "the page did not hear of the presses";
    ASSERT_EQ(chosen, 1);
    ASSERT_TRUE(loaded);
    // The scanner runs by its button; the application runs it once its set is uploaded again.
    ASSERT_NO_FATAL_FAILURE(expectAgreement(false, 1, 0));
    expectRunAfterTheUpload();
}

TEST_F(CrossingRoad, BackFromADropUnfrozenWhileAwayTheRunCrossingAFreezeOfItsOwnEndsFrozen) {
    const std::size_t connections = scanner().connections();
    const std::size_t uploads = scanner().uploads();
    scanner().dropSession();
    ASSERT_TRUE(settles([&] { return !linked() && app().scanningPage().frozen(); }))
        << "the drop did not freeze the page";
    // The user unfreezes while the scanner is away.
    app().scanningPage().toggleFreeze();
    ASSERT_FALSE(app().scanningPage().frozen());
    countRequestsFromNow();
    stages::OwnReports reports(app());

    // Back, the set uploaded again, the application runs the scanner, which has just frozen
    // by itself (stationary). The page hears of that freeze once the cine holds frames of the
    // run: the wait is posted once the readiness has sent the run.
    scanner().crossNextRequest(true, {{FreezeType::stationary, false}});
    const std::int64_t before = now();
    bool held = false;
    QObject waiting;
    QObject::connect(&app().coreUpdate(), &CoreUpdate::onProbeReady, &waiting, [&](bool ready) {
        if (ready) {
            QMetaObject::invokeMethod(
                &waiting, [&] { held = stages::busyUntilTheCineHolds(app().cine(), 3, before); },
                Qt::QueuedConnection);
        }
    });
    ASSERT_TRUE(settles(
        [&] {
            return scanner().connections() > connections && linked() &&
                   scanner().uploads() > uploads && app().coreUpdate().probeReady().get();
        },
        30000))
        << "the scanner did not come back";
    ASSERT_TRUE(reports.relayed(1)) << "the page did not hear of the scanner's freeze";
    ASSERT_TRUE(held) << state();
    // The page follows the scanner's freeze; the application stops the scanner it ran.
    ASSERT_NO_FATAL_FAILURE(expectAgreement(true, 1, 1));
}

/// The current application chosen again, without a crossing: the scanner is stopped while its
/// set is withdrawn (unless it is away) and run once the set is uploaded again.
class ChosenAgain;
struct Choice {
    const char* name;
    /// Chooses the application again, in its way.
    std::function<void(ChosenAgain&)> choose;
    /// The stops the application sends: none to a scanner away.
    std::size_t stops;
};

class ChosenAgain : public CrossingRoad, public ::testing::WithParamInterface<Choice> {
public:
    using CrossingRoad::linked;
    using CrossingRoad::road;
    using CrossingRoad::scanner;

    void chooseAgain() {
        ASSERT_TRUE(stages::chooseApplication(app(), app().workflowApplication()));
    }
};

TEST_P(ChosenAgain, EndsLiveAndRunsAfterTheUpload) {
    ASSERT_NO_FATAL_FAILURE(GetParam().choose(*this));
    ASSERT_NO_FATAL_FAILURE(expectAgreement(false, 1, GetParam().stops));
    expectRunAfterTheUpload();
}

INSTANTIATE_TEST_SUITE_P(
    CrossingRoad, ChosenAgain,
    ::testing::Values(Choice{"Twice",
                             [](ChosenAgain& test) {
                                 test.chooseAgain();
                                 test.chooseAgain();
                             },
                             1},
                      Choice{"WhileRecording",
                             [](ChosenAgain& test) {
                                 STAGE(test.road.startRecording());
                                 test.chooseAgain();
                             },
                             1},
                      Choice{"InsideADrop",
                             [](ChosenAgain& test) {
                                 const std::size_t connections = test.scanner().connections();
                                 test.scanner().dropSession();
                                 ASSERT_TRUE(settles([&] { return !test.linked(); })) << "no drop";
                                 test.chooseAgain();
                                 ASSERT_TRUE(settles([&] {
                                     return test.scanner().connections() > connections &&
                                            test.linked();
                                 })) << "the scanner did not come back";
                             },
                             0}),
    stages::byName<Choice>);

} // namespace
} // namespace qov::approot::crossingroad
