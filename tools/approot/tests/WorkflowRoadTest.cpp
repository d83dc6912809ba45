// An exam's end and a change of workflow (another application, the current one chosen again,
// another scanner) while the user's freeze holds: the next exam or workflow starts live, the
// scanner runs the set it holds, and nothing of the last one's frames, labels or pictograms is
// left; a link that comes back changes nothing.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"
#include "gui/workflow/Loader.h"
#include "gui/workflow/PlacedPictograms.h"
#include "gui/workflow/Workflow.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the road's test files are compiled together, each with its helpers.
namespace qov::approot::workflowroad {
namespace {

using stages::cineTimes;
using stages::settles;

class WorkflowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        STAGE(road.build());
        Composition& c = road.composition();
        QObject::connect(
            &c.imageHub(), &ScanningMain::imageChanged, [this](const ImageWrapper& shown) {
                if (shown.images && !shown.images->empty() &&
                    static_cast<std::int64_t>(shown.images->front().time()) > shownAfter) {
                    ++shownSince;
                }
            });
        QObject::connect(&c.capture(), &model::Capture::notify,
                         [this](NotificationType, const QString& text) { notices << text; });
        QObject::connect(&c.coreUpdate(), &CoreUpdate::onProbeReady, [this](bool ready) {
            if (ready && runsOf) {
                runsAtReady = static_cast<std::int64_t>(runsOf());
            }
        });
        QObject::connect(&c.scanningPage(), &ScanningModel::frozenChanged,
                         [this](bool frozen) { pageFreezes += frozen ? 1 : 0; });
        QObject::connect(
            &c.loader(), &workflow::Loader::loadWorkflow,
            [this](const workflow::WorkflowPtr& loaded, const ProbeRef&) { workflow = loaded; });
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
    }

    /// From now on, counts the frames the screen shows that were taken after `time`.
    void countShownAfter(std::int64_t time) {
        shownAfter = time;
        shownSince = 0;
    }

    /// From now on, notes how many runs `runs` counts when the core update next holds a set
    /// the scanner answered: a run counted later is a run of that set.
    void watchRunsAfterUpload(std::function<std::size_t()> runs) {
        runsOf = std::move(runs);
        runsAtReady = -1;
    }

    /// What the page, the image hub, the cine and the core update show, for failure texts.
    std::string imaging() {
        Composition& c = road.composition();
        std::ostringstream text;
        text << "page frozen " << c.scanningPage().frozen() << ", image hub frozen "
             << c.imageHub().frozen() << ", cine frozen " << c.cine().isFrozen() << ", run state "
             << c.coreUpdate().runState() << ", runs since the upload "
             << (runsOf && runsAtReady >= 0 ? static_cast<std::int64_t>(runsOf()) - runsAtReady
                                            : -1)
             << ", errors: " << road.errors().join(QStringLiteral("; ")).toStdString();
        return text.str();
    }

    /// The page, the image hub and the cine are live, the core update runs the scanner, and
    /// the watched scanner ran the set uploaded since the watch began.
    void expectLiveAfterUpload() {
        Composition& c = road.composition();
        ASSERT_TRUE(settles([&] {
            return stages::screenIs(c, false) && c.coreUpdate().runState() == 1 &&
                   runsAtReady >= 0 && static_cast<std::int64_t>(runsOf()) > runsAtReady;
        })) << imaging();
    }

    /// Live frames reach the screen, and the cine holds only frames taken after the newest
    /// one the user froze. (A frame taken just before the freeze may still be on its way; the
    /// old frames are those the cine held.)
    void expectOnlyNewFrames() {
        ASSERT_TRUE(settles([&] { return shownSince >= 5; }))
            << "no live frames after the change; " << imaging();
        const std::vector<std::int64_t> times = cineTimes(road.composition().cine());
        ASSERT_FALSE(times.empty());
        EXPECT_GT(*std::min_element(times.begin(), times.end()), newestHeld)
            << times.size() << " frames held";
    }

    /// The user's freeze, and the frames the frozen cine holds. From now on the screen's
    /// frames taken after the newest of them are counted.
    void freezeAndHold() {
        STAGE(road.freeze());
        held = cineTimes(road.composition().cine());
        ASSERT_GE(held.size(), 2u);
        newestHeld = *std::max_element(held.begin(), held.end());
        countShownAfter(newestHeld);
    }

    /// The user places a label and chooses a pictogram on the frozen image.
    void labelAndPictogram() {
        model::Capture& capture = road.composition().capture();
        capture.labels()->newLabel(QStringLiteral("left kidney"));
        capture.pictograms()->newPictogram(QStringLiteral("abdomen"), 0);
        ASSERT_EQ(capture.labels()->rowCount(), 1);
        ASSERT_EQ(capture.pictograms()->rowCount(), 1);
    }

    void expectNoLabelsNorPictograms() {
        model::Capture& capture = road.composition().capture();
        EXPECT_EQ(capture.labels()->rowCount(), 0);
        EXPECT_EQ(capture.pictograms()->rowCount(), 0);
    }

    /// The user's freeze still holds: the page, the image hub and the cine are frozen.
    void expectStillFrozen() {
        Composition& c = road.composition();
        EXPECT_TRUE(c.scanningPage().frozen());
        EXPECT_TRUE(c.imageHub().frozen());
        EXPECT_TRUE(c.cine().isFrozen());
        EXPECT_EQ(pageFreezes, 1) << "the page went live and froze again";
    }

    /// The frames the frozen cine held, and the newest of them (steady clock, nanoseconds).
    std::vector<std::int64_t> held;
    std::int64_t newestHeld = std::numeric_limits<std::int64_t>::max();
    /// Frames shown that were taken after `shownAfter` (steady clock, nanoseconds).
    std::int64_t shownAfter = std::numeric_limits<std::int64_t>::max();
    int shownSince = 0;
    QStringList notices;
    std::function<std::size_t()> runsOf;
    std::int64_t runsAtReady = -1;
    int pageFreezes = 0;
    workflow::WorkflowPtr workflow;
    /// Last, so that it goes first: its signals reach the members above until it is gone.
    Road road;
};

/// Which application the user chooses from the list: another one, or the one loaded.
enum class Choice { anotherApplication, theSameAgain };

class WorkflowRoadChoice : public WorkflowRoad, public ::testing::WithParamInterface<Choice> {
protected:
    /// The user picks the application from the list of workflows, as the list activates it.
    void choose() {
        ASSERT_TRUE(workflow);
        const QString other = QStringLiteral("sampleLinear");
        ASSERT_NE(workflow->application, other);
        const QString key = GetParam() == Choice::theSameAgain ? workflow->application : other;
        ASSERT_TRUE(stages::chooseApplication(road.composition(), key))
            << "the list did not load " << key.toStdString();
    }
};

TEST_F(WorkflowRoad, AnExamFinishedWhileFrozenLeavesTheNextExamLiveWithItsOwnFrames) {
    Composition& c = road.composition();
    model::CurrentExam& exam = c.currentExam();
    ASSERT_NO_FATAL_FAILURE(freezeAndHold());
    STAGE(road.captureCine());
    const QUuid finished = exam.examID();
    const std::size_t runs = road.scanner().runs();

    STAGE(road.finishExam());
    ASSERT_TRUE(settles([&] { return exam.active() && exam.examID() != finished; }))
        << "no next exam";
    ASSERT_TRUE(settles([&] {
        return stages::screenIs(c, false) && c.coreUpdate().runState() == 1 &&
               road.scanner().runs() > runs;
    })) << imaging();
    ASSERT_NO_FATAL_FAILURE(expectOnlyNewFrames());

    // The next exam's first capture files a clip of its own frames.
    STAGE(road.freeze());
    STAGE(road.captureCine());
    const std::vector<exam::Capture> filed = capturesOf(exam);
    ASSERT_EQ(filed.size(), 1u);
    ASSERT_TRUE(filed[0].isCine() && filed[0].contexts[0].range);
    EXPECT_GT(filed[0].contexts[0].range->first.time, newestHeld);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QStringLiteral("; ")).toStdString();
}

TEST_F(WorkflowRoad, AnotherScannerChosenWhileFrozenRunsLiveWithNoneOfTheFirstScannersFrames) {
    ASSERT_NO_FATAL_FAILURE(freezeAndHold());
    const std::size_t firstRuns = road.scanner().runs();
    // The second scanner exists once the stage chose it, before any upload to it.
    watchRunsAfterUpload([this] { return road.secondScanner().runs(); });

    STAGE(road.chooseScannerOfTheSameModelWhileFrozen());
    ASSERT_NO_FATAL_FAILURE(expectLiveAfterUpload());
    ASSERT_NO_FATAL_FAILURE(expectOnlyNewFrames());
    EXPECT_GT(road.secondScanner().framesSent(), 0u);
    // The release reached the page after the first scanner's set was withdrawn.
    EXPECT_EQ(road.scanner().runs(), firstRuns);
}

TEST_F(WorkflowRoad, AnotherScannerWithoutApplicationChosenWhileFrozenLeavesNothingOfTheOld) {
    ASSERT_NO_FATAL_FAILURE(freezeAndHold());
    ASSERT_NO_FATAL_FAILURE(labelAndPictogram());
    const std::size_t firstRuns = road.scanner().runs();

    // No application loads for it: the workflow is unloaded and none follows.
    STAGE(road.chooseUnservedScanner());
    EXPECT_FALSE(road.composition().scanningPage().frozen());
    expectNoLabelsNorPictograms();
    EXPECT_TRUE(cineTimes(road.composition().cine()).empty());
    EXPECT_EQ(road.scanner().runs(), firstRuns);
    EXPECT_EQ(road.secondScanner().runs(), 0u);
}

/// The application chosen from the list while live: the page stays live, the scanner runs the
/// set uploaded for it, and live frames, taken after the choice, reach the screen.
TEST_P(WorkflowRoadChoice, ChosenWhileLiveStaysLiveAndRunsItsSet) {
    const std::size_t uploads = road.scanner().uploads();
    watchRunsAfterUpload([this] { return road.scanner().runs(); });
    const std::int64_t chosenAt = stages::now();

    ASSERT_NO_FATAL_FAILURE(choose());
    ASSERT_NO_FATAL_FAILURE(expectLiveAfterUpload());
    EXPECT_GT(road.scanner().uploads(), uploads);
    EXPECT_EQ(pageFreezes, 0);
    countShownAfter(chosenAt);
    EXPECT_TRUE(settles([&] { return shownSince >= 5; })) << "no live frames; " << imaging();
}

/// The application chosen from the list while frozen, the current one included: its load
/// started or resumed the exam's session, which emptied the cine, so the page goes live, the
/// scanner runs once its set is uploaded again, and a capture takes new frames only.
TEST_P(WorkflowRoadChoice, ChosenWhileFrozenStartsLiveWithNewFramesOnly) {
    ASSERT_NO_FATAL_FAILURE(freezeAndHold());
    ASSERT_NO_FATAL_FAILURE(labelAndPictogram());
    const std::size_t uploads = road.scanner().uploads();
    const std::size_t runs = road.scanner().runs();
    watchRunsAfterUpload([this] { return road.scanner().runs(); });

    ASSERT_NO_FATAL_FAILURE(choose());
    expectNoLabelsNorPictograms();
    ASSERT_NO_FATAL_FAILURE(expectLiveAfterUpload());
    EXPECT_GT(road.scanner().uploads(), uploads);
    EXPECT_EQ(road.scanner().runs(), runs + 1) << "the scanner was run before its upload";
    ASSERT_NO_FATAL_FAILURE(expectOnlyNewFrames());
    ASSERT_NO_FATAL_FAILURE(stages::expectClipSince(road, newestHeld));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(WorkflowRoad, WorkflowRoadChoice,
                         ::testing::Values(Choice::anotherApplication, Choice::theSameAgain),
                         [](const ::testing::TestParamInfo<Choice>& info) {
                             return std::string(info.param == Choice::anotherApplication
                                                    ? "AnotherApplication"
                                                    : "TheCurrentApplicationAgain");
                         });

TEST_F(WorkflowRoad, ALinkThatComesBackWhileFrozenKeepsTheFreezeAndTheFrames) {
    ASSERT_NO_FATAL_FAILURE(freezeAndHold());
    const std::size_t runs = road.scanner().runs();
    const std::size_t stops = road.scanner().stops();

    STAGE(road.dropSession());
    // The scanner back holds the set again and is told to stay stopped; a request answered
    // after that shows that nothing else was on its way.
    ASSERT_TRUE(settles([&] { return road.scanner().stops() > stops; })) << imaging();
    STAGE(road.requestRound());
    EXPECT_EQ(road.scanner().runs(), runs);
    expectStillFrozen();
    EXPECT_EQ(cineTimes(road.composition().cine()), held);
}

} // namespace
} // namespace qov::approot::workflowroad
