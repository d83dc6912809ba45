// What the screen shows frozen is what the cine holds, and a capture files it: a capture tapped
// before the capture model heard of the freeze (the GUI thread busy, as on a phone drawing a
// page) files the clip the same tap files once the freeze has settled, whatever the busy phone
// handles next (an unfreeze, a new freeze, a change of scanner); a tap on a cine that went live
// before the page heard records new frames; the answer to a run the application asked never
// empties a cine that a newer stop of the scanner's own froze; and a frozen cine that holds
// nothing shows no image.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/cine/Frame.h"
#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/CaptureRecord.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QDeadlineTimer>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the road's test files may be compiled together.
namespace qov::approot::frozencineroad {
namespace {

using stages::byName;
using stages::cineTimes;
using stages::keepRunning;
using stages::now;
using stages::settles;

/// The clip length the road sets: shorter than what the cine holds at a freeze, so that the
/// default trim (the newest second) and the whole cine differ.
constexpr int clipSecs = 1;
/// What the cine holds at least when the user freezes.
constexpr std::int64_t heldNs = 2000000000;
/// How long the GUI thread stays busy after the taps of one turn, as on a phone drawing a page.
constexpr int busyFrameMs = 150;
const QString noImagesForAStill =
    QStringLiteral("Cannot capture image: No images have been received from the scanner.");

/// Keeps the GUI thread busy for `ms`, handling no event: taps queued meanwhile are handled
/// in one turn of the event loop.
void busyFor(int ms) {
    const QDeadlineTimer deadline(ms);
    ASSERT_TRUE(stages::busyUntil([&] { return deadline.hasExpired(); }));
}

/// The frame lists the cine published frozen (at each freeze, and at a clear while frozen),
/// as it publishes them on its own thread.
class FrozenPublishes {
public:
    explicit FrozenPublishes(Cine& cine)
        : link_(cine.framesSignal().connect([held = held_](int, const cine::FrameList& frames) {
              const std::lock_guard<std::mutex> lock(held->mutex);
              held->lists.push_back(frames ? *frames : std::vector<cine::Frame>());
          })) {}

    /// The newest list that held a frame: the frames of the newest freeze (empty: none).
    std::vector<cine::Frame> newest() const {
        const std::lock_guard<std::mutex> lock(held_->mutex);
        const auto found = std::find_if(held_->lists.rbegin(), held_->lists.rend(),
                                        [](const auto& list) { return !list.empty(); });
        return found == held_->lists.rend() ? std::vector<cine::Frame>() : *found;
    }

private:
    struct Held {
        std::mutex mutex;
        std::vector<std::vector<cine::Frame>> lists;
    };
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
    boost::signals2::scoped_connection link_;
};

/// A capture as the capture model handed it to the exam.
struct Filed {
    model::CaptureType type;
    exam::Capture record;
    model::CaptureTarget target;
};

std::string describe(const exam::ImageRange& range) {
    return "[" + std::to_string(range.first.time) + ", " + std::to_string(range.last.time) +
           "] trim " +
           (range.trim ? std::to_string(range.trim->start) + "-" + std::to_string(range.trim->end)
                       : std::string("none"));
}

class FrozenCineRoad : public ::testing::Test {
protected:
    void SetUp() override {
        QOV_REQUIRE_PRIVATE_NETWORK();
        STAGE(road.build());
        app().inputs().cineLengthSecs.set(clipSecs);
        QObject::connect(
            &app().imageHub(), &ScanningMain::imageChanged, [this](const ImageWrapper& shown) {
                const bool empty = !shown.images || shown.images->empty();
                views.push_back(empty ? -1
                                      : static_cast<std::int64_t>(shown.images->front().time()));
            });
        QObject::connect(&app().cineSlider(), &model::CineSlider::trimTimesChanged,
                         [this](std::uint64_t start, std::uint64_t end) {
                             ++trims;
                             trimmed = {start, end};
                             trimLog.push_back(trimmed);
                         });
        QObject::connect(&app().capture(), &model::Capture::notify,
                         [this](NotificationType, const QString& text) { notices << text; });
        QObject::connect(&app().currentExam(), &model::CurrentExam::notify,
                         [this](NotificationType, const QString& text) { notices << text; });
        QObject::connect(&app().capture(), &model::Capture::newCapture,
                         [this](model::CaptureType type, const exam::Capture& record,
                                const measure::VisibleMap&, const exam::CineRef&, const ProbeRef&,
                                const ImagesPtr&, const model::CaptureTarget& to) {
                             filed.push_back({type, record, to});
                         });
        QObject::connect(&app().currentExam(), &model::CurrentExam::captureTargetChanged,
                         [this](const model::CaptureTarget& to) { target = to; });
        received = std::make_unique<stages::FramesReceived>(app());
        published = std::make_unique<FrozenPublishes>(app().cine());
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
    }

    void TearDown() override {
        if (away) {
            test::PrivateNetwork::comeBack();
        }
    }

    Composition& app() { return road.composition(); }
    ScannerSite& scanner() { return road.scanner(); }
    std::vector<exam::Capture> captures() { return capturesOf(app().currentExam()); }
    std::string state() {
        return stages::screenState(app()) + ", scanner running " +
               std::to_string(scanner().running()) + ", recording " +
               std::to_string(app().capture().captureInProgress()) + ", notices " +
               notices.join(QStringLiteral("; ")).toStdString();
    }

    /// The newest frame on the screen (0: none yet).
    std::int64_t lastShown() const {
        const auto found =
            std::find_if(views.rbegin(), views.rend(), [](std::int64_t t) { return t >= 0; });
        return found == views.rend() ? 0 : *found;
    }

    /// The live cine holds more than a clip's length.
    void waitForALongCine() {
        ASSERT_TRUE(settles([&] {
            const std::vector<std::int64_t> times = cineTimes(app().cine());
            return times.size() > 1 && times.back() - times.front() >= heldNs;
        })) << "the cine holds too little: "
            << state();
    }

    /// The user froze, and the scanner stopped; every frame it sent before has landed.
    void freezeAndLand() {
        const std::size_t stops = scanner().stops();
        STAGE(road.freeze());
        ASSERT_TRUE(settles([&] { return scanner().stops() > stops && !scanner().running(); }))
            << "the scanner was not stopped";
        STAGE(road.requestRound());
        ASSERT_TRUE(stages::framesLanded(*received, scanner()))
            << "frames sent before the stop did not come: " << received->account(scanner());
    }

    /// The tap filed one clip, and recorded nothing.
    void waitForTheClip(std::size_t before) {
        ASSERT_TRUE(settles([&] { return captures().size() > before || !notices.isEmpty(); }))
            << "the tap filed nothing: " << state();
        ASSERT_EQ(captures().size(), before + 1) << state();
        EXPECT_FALSE(app().capture().captureInProgress());
    }

    /// The freeze has reached the page, the image hub, the cine slider and the scanner.
    void waitForTheFreezeToSettle(std::uint64_t trimsBefore) {
        STAGE(road.requestRound());
        ASSERT_TRUE(settles([&] {
            return stages::screenIs(app(), true) && !scanner().running() &&
                   app().cineSlider().frameCount() > 1 && trims > trimsBefore;
        })) << "the freeze did not settle: "
            << state();
    }

    /// `clip`, filed by a tap before the freeze settled, is the clip a tap files now: this
    /// freeze's default trim, its newest second; the cine still holds every frame, up to those
    /// on the screen at the tap.
    void expectTheSettledClip(const exam::Capture& clip, std::int64_t shownAtTheTap) {
        ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
        const exam::ImageRange early = *clip.contexts[0].range;
        const std::vector<std::int64_t> held = cineTimes(app().cine());
        ASSERT_GE(held.size(), 2u) << "the frozen frames are gone";
        EXPECT_GE(held.back() - held.front(), heldNs) << "the cine lost frames";
        EXPECT_GE(held.back(), shownAtTheTap) << "the frames on the screen at the tap are gone";
        STAGE(road.captureCine());
        const exam::ImageRange settled = *captures().back().contexts[0].range;
        EXPECT_TRUE(early == settled) << describe(early) << " against " << describe(settled);
        ASSERT_TRUE(settled.trim);
        EXPECT_EQ(std::make_pair(settled.trim->start, settled.trim->end), trimmed);
        EXPECT_EQ(settled.last.time, held.back());
        EXPECT_GT(settled.first.time, held.front()) << "the clip is the whole cine";
        EXPECT_NE(std::find(held.begin(), held.end(), settled.first.time), held.end())
            << "the clip begins on a frame the cine does not hold";
        EXPECT_EQ(cineTimes(app().cine()), held);
        EXPECT_TRUE(notices.isEmpty()) << state();
    }

    /// The movies the capture model filed from `from` on (an index into `filed`).
    std::vector<Filed> moviesFiledSince(std::size_t from) const {
        std::vector<Filed> movies;
        std::copy_if(filed.begin() + static_cast<std::ptrdiff_t>(from), filed.end(),
                     std::back_inserter(movies),
                     [](const Filed& f) { return f.type == model::CaptureType::movie; });
        return movies;
    }

    /// The taps since `from` filed `count` movies, or the user was told something.
    void waitForMovies(std::size_t from, std::size_t count) {
        ASSERT_TRUE(settles([&] {
            return moviesFiledSince(from).size() >= count || !notices.isEmpty();
        })) << "the taps filed nothing: "
            << state();
    }

    /// `clip` went to the exam session of its tap, `atTheTap`, and the exam holds it there.
    void expectFiledInTheExamOfTheTap(const Filed& clip, const model::CaptureTarget& atTheTap) {
        EXPECT_TRUE(clip.target == atTheTap) << "filed for another exam session than the tap's";
        const ExamPtr exam = app().currentExam().published();
        ASSERT_TRUE(exam && exam->id == atTheTap.examID) << "the exam of the tap is not open";
        const auto session =
            std::find_if(exam->sessions.begin(), exam->sessions.end(),
                         [&](const exam::Session& s) { return s.id == atTheTap.sessionID; });
        ASSERT_NE(session, exam->sessions.end()) << "the exam session of the tap is gone";
        EXPECT_TRUE(std::any_of(session->captures.begin(), session->captures.end(),
                                [&](const exam::Capture& c) { return c.id == clip.record.id; }))
            << "the exam did not keep the clip";
    }

    /// `clip` is what a tap files once the freeze that published `held` has settled: from
    /// that freeze's newest frame back over the clip length, as near as its frames allow,
    /// which is the cine slider's trim of that publish.
    void expectTheClipOf(const exam::Capture& clip, const std::vector<cine::Frame>& held) {
        ASSERT_FALSE(held.empty()) << "the freeze published no frame";
        ASSERT_TRUE(clip.isCine() && clip.contexts[0].range && clip.contexts[0].range->trim);
        const exam::ImageRange& range = *clip.contexts[0].range;
        const std::uint64_t newest = held.back().end;
        EXPECT_EQ(static_cast<std::uint64_t>(range.last.time), newest)
            << "the clip does not end on the freeze's newest frame: " << describe(range);
        EXPECT_EQ(range.trim->start, static_cast<std::uint64_t>(range.first.time));
        EXPECT_EQ(range.trim->end, newest);
        // The clip begins on one of the two frames around the clip length back from the
        // newest, or on the first when the cine holds less.
        const std::uint64_t length = static_cast<std::uint64_t>(clipSecs) * 1000000000U;
        const std::uint64_t back = newest > length ? newest - length : 0;
        const auto after = std::upper_bound(
            held.begin(), held.end(), back,
            [](std::uint64_t t, const cine::Frame& frame) { return t < frame.start; });
        std::vector<std::uint64_t> around;
        if (after == held.begin()) {
            around.push_back(held.front().start);
        } else {
            around.push_back(std::prev(after)->start);
            if (after != held.end()) {
                around.push_back(after->start);
            }
        }
        EXPECT_NE(std::find(around.begin(), around.end(), range.trim->start), around.end())
            << "the clip does not span the clip length: " << describe(range) << " of "
            << held.size() << " frames from " << held.front().start;
        const auto bySlider = std::find_if(trimLog.begin(), trimLog.end(),
                                           [&](const auto& trim) { return trim.second == newest; });
        ASSERT_NE(bySlider, trimLog.end()) << "the slider never bounded this freeze";
        EXPECT_EQ(std::make_pair(range.trim->start, range.trim->end), *bySlider)
            << "not the slider's trim of this freeze";
    }

    /// The clip a recording filed holds only frames newer than `heldAtTheTap`, the newest the
    /// cine held at the tap: the tap emptied them, and frames on their way may come in.
    void expectARecordingSince(std::size_t from, std::int64_t heldAtTheTap) {
        const std::vector<Filed> movies = moviesFiledSince(from);
        ASSERT_EQ(movies.size(), 1u) << state();
        const exam::Capture& clip = movies.back().record;
        ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
        EXPECT_GT(clip.contexts[0].range->first.time, heldAtTheTap)
            << "the clip holds frames the cine held at the tap: "
            << describe(*clip.contexts[0].range);
        EXPECT_FALSE(app().capture().captureInProgress());
    }

    /// The newest frame the cine holds, asked with the GUI thread busy (0: none).
    std::int64_t newestHeld() {
        const std::vector<std::int64_t> held = cineTimes(app().cine(), false);
        return held.empty() ? 0 : held.back();
    }

    Road road;
    std::unique_ptr<stages::FramesReceived> received;
    std::unique_ptr<FrozenPublishes> published;
    bool away = false;
    /// What the image hub showed, in order: a frame's time, or -1 for an empty view.
    std::vector<std::int64_t> views;
    std::uint64_t trims = 0;
    std::pair<std::uint64_t, std::uint64_t> trimmed;
    /// Every trim the cine slider set, in order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> trimLog;
    /// What the capture model and the exam told the user.
    QStringList notices;
    std::vector<Filed> filed;
    /// Where a capture tapped now is filed.
    model::CaptureTarget target;
};

/// How the user's freeze and a capture tap meet.
struct FreezeAndTap {
    const char* name;
    /// The GUI thread busy between the two, in ms; -1: the tap waits for the freeze to settle.
    int busyMs;
    /// The user moved the clip's range on an earlier freeze.
    bool movedEarlier = false;
};

class FreezeThenCapture : public FrozenCineRoad,
                          public ::testing::WithParamInterface<FreezeAndTap> {};

TEST_P(FreezeThenCapture, FilesTheClipOfThisFreezeAndKeepsTheCine) {
    const FreezeAndTap tap = GetParam();
    std::pair<std::uint64_t, std::uint64_t> earlier;
    if (tap.movedEarlier) {
        ASSERT_NO_FATAL_FAILURE(waitForALongCine());
        STAGE(road.freeze());
        const auto byDefault = trimmed;
        model::CineSlider& slider = app().cineSlider();
        slider.moveLeftTick(1);
        slider.moveRightTick(slider.frameCount() / 2);
        earlier = trimmed;
        ASSERT_NE(earlier, byDefault) << "the range did not move";
        STAGE(road.unfreeze());
    }
    ASSERT_NO_FATAL_FAILURE(waitForALongCine());
    const std::size_t before = captures().size();
    const std::uint64_t trimsBefore = trims;
    const std::int64_t shownAtTheTap = lastShown();
    if (tap.busyMs < 0) {
        STAGE(road.freeze());
    } else {
        app().scanningPage().toggleFreeze();
        if (tap.busyMs > 0) {
            ASSERT_NO_FATAL_FAILURE(busyFor(tap.busyMs));
        }
    }
    app().capture().captureCine();
    ASSERT_NO_FATAL_FAILURE(waitForTheClip(before));
    const exam::Capture clip = captures().back();
    ASSERT_NO_FATAL_FAILURE(waitForTheFreezeToSettle(trimsBefore));
    EXPECT_EQ(captures().size(), before + 1);
    ASSERT_NO_FATAL_FAILURE(expectTheSettledClip(clip, shownAtTheTap));
    if (tap.movedEarlier) {
        const exam::ImageRange& range = *clip.contexts[0].range;
        EXPECT_NE(std::make_pair(range.trim->start, range.trim->end), earlier)
            << "the clip takes the earlier freeze's range";
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrozenCineRoad, FreezeThenCapture,
    ::testing::Values(FreezeAndTap{"InOneTurn", 0}, FreezeAndTap{"WithTheGuiBusy120ms", 120},
                      FreezeAndTap{"InOneTurnAfterTheRangeMovedAtAnEarlierFreeze", 0, true},
                      FreezeAndTap{"WithTheGuiBusy120msAfterTheRangeMovedAtAnEarlierFreeze", 120,
                                   true},
                      FreezeAndTap{"OnceTheFreezeSettled", -1}),
    byName<FreezeAndTap>);

TEST_F(FrozenCineRoad, ACaptureTappedJustAfterTheButtonsStopFilesWhatTheButtonFroze) {
    ASSERT_NO_FATAL_FAILURE(waitForALongCine());
    stages::OwnReports reports(app());
    const std::size_t before = captures().size();
    const std::uint64_t trimsBefore = trims;
    const std::int64_t shownAtThePress = lastShown();
    scanner().pressButton(false);
    // The cine follows the stop on the driver's thread; the tap comes before the page, the
    // image hub or the capture model heard of it.
    const QDeadlineTimer busy(150);
    ASSERT_TRUE(reports.busyUntilArrived(1)) << "the stop did not come";
    ASSERT_TRUE(app().cine().isFrozen());
    ASSERT_TRUE(stages::busyUntil([&] { return busy.hasExpired(); }));
    app().capture().captureCine();
    ASSERT_NO_FATAL_FAILURE(waitForTheClip(before));
    const exam::Capture clip = captures().back();
    ASSERT_TRUE(reports.relayed(1)) << "the page did not hear of the stop";
    ASSERT_NO_FATAL_FAILURE(waitForTheFreezeToSettle(trimsBefore));
    EXPECT_EQ(captures().size(), before + 1);
    ASSERT_NO_FATAL_FAILURE(expectTheSettledClip(clip, shownAtThePress));
}

/// A stop of the scanner's own.
struct OwnStop {
    const char* name;
    std::function<void(ScannerSite&)> stop;
};

class StoppedWhileTheUnfreezeIsAnswered : public FrozenCineRoad,
                                          public ::testing::WithParamInterface<OwnStop> {};

TEST_P(StoppedWhileTheUnfreezeIsAnswered, EndsFrozenOnTheShortRunAndACaptureFilesIt) {
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    const std::vector<std::int64_t> frozen = cineTimes(app().cine());
    ASSERT_FALSE(frozen.empty());
    stages::OwnReports reports(app());
    const std::size_t runs = scanner().runs();
    const std::size_t stops = scanner().stops();
    const std::size_t before = captures().size();

    // The user unfreezes; while the GUI thread is busy the scanner runs, the cine fills with
    // frames of the run, and the scanner stops by itself: the run's answer comes after.
    const std::int64_t tappedAt = now();
    app().scanningPage().toggleFreeze();
    const QDeadlineTimer busy(200);
    ASSERT_TRUE(stages::busyUntilTheCineHolds(app().cine(), 3, tappedAt)) << state();
    GetParam().stop(scanner());
    // Once the stop returned, no frame stamped later is sent.
    const std::int64_t stoppedAt = now();
    ASSERT_TRUE(reports.busyUntilArrived(1)) << "the stop did not come";
    ASSERT_TRUE(stages::busyUntil([&] { return busy.hasExpired(); }));
    ASSERT_TRUE(reports.relayed(1)) << "the page did not hear of the stop";
    STAGE(road.requestRound());

    ASSERT_TRUE(settles([&] { return stages::screenIs(app(), true) && !scanner().running(); }))
        << state();
    const std::vector<std::int64_t> held = cineTimes(app().cine());
    EXPECT_GE(std::count_if(held.begin(), held.end(), [&](std::int64_t t) { return t > tappedAt; }),
              3)
        << "the frames of the short run are gone";
    ASSERT_FALSE(held.empty());
    EXPECT_GT(held.front(), frozen.back()) << "the cine kept the frames of the user's freeze";
    EXPECT_LT(held.back(), stoppedAt);
    EXPECT_EQ(scanner().runs(), runs + 1);
    EXPECT_EQ(scanner().stops(), stops) << "the application stopped the scanner";
    STAGE(road.captureCine());
    ASSERT_EQ(captures().size(), before + 1);
    const exam::ImageRange range = *captures().back().contexts[0].range;
    EXPECT_EQ(range.last.time, held.back());
    EXPECT_NE(std::find(held.begin(), held.end(), range.first.time), held.end())
        << "the clip begins on a frame the cine does not hold";
    EXPECT_EQ(cineTimes(app().cine()), held);
    EXPECT_TRUE(notices.isEmpty()) << state();
}

INSTANTIATE_TEST_SUITE_P(
    FrozenCineRoad, StoppedWhileTheUnfreezeIsAnswered,
    ::testing::Values(OwnStop{"ByTheButton", [](ScannerSite& s) { s.pressButton(false); }},
                      OwnStop{
                          "ByAStationaryFreeze",
                          [](ScannerSite& s) { s.freezeBySelf(driver::FreezeType::stationary); }}),
    byName<OwnStop>);

TEST_F(FrozenCineRoad, AFreezeBeforeAnyFrameOfTheRunShowsNoImageAndACaptureSaysNoImages) {
    Composition& c = app();
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    const std::size_t runs = scanner().runs();
    const std::size_t before = captures().size();
    ASSERT_FALSE(views.empty());
    ASSERT_GE(views.back(), 0) << "the frozen view shows nothing";

    // The user unfreezes into a Wi-Fi stall; past it the run gets through, but the frames of
    // the run are lost on the way, and the user freezes again.
    test::PrivateNetwork::vanish();
    away = true;
    c.scanningPage().toggleFreeze();
    ASSERT_FALSE(c.scanningPage().frozen());
    keepRunning(300);
    scanner().stopStreaming();
    test::PrivateNetwork::comeBack();
    away = false;
    ASSERT_TRUE(settles([&] {
        return scanner().runs() > runs && scanner().running() && !c.cine().isFrozen();
    })) << state();
    c.scanningPage().toggleFreeze();
    STAGE(road.requestRound());
    ASSERT_TRUE(settles([&] { return stages::screenIs(c, true) && !scanner().running(); }))
        << state();
    EXPECT_TRUE(cineTimes(c.cine()).empty());
    EXPECT_EQ(views.back(), -1) << "the view shows a frame the cine does not hold";

    c.capture().captureCine();
    ASSERT_TRUE(settles([&] { return !notices.isEmpty(); })) << state();
    c.capture().captureImage();
    ASSERT_TRUE(settles([&] { return notices.size() >= 2; })) << state();
    STAGE(road.requestRound());
    EXPECT_EQ(notices,
              QStringList({QStringLiteral("Cannot capture movie: No images have been received "
                                          "from the scanner."),
                           QStringLiteral("Cannot capture image: No images have been received "
                                          "from the scanner.")}))
        << state();
    EXPECT_EQ(captures().size(), before);
    EXPECT_FALSE(c.capture().captureInProgress());
}

/// A way from the user's freeze back to live frames, and whether the frozen frames are gone
/// before the first live set (then the view shows empty images or the frozen image until it).
struct BackToLive {
    const char* name;
    std::function<void(Composition&)> act;
    bool cleared;
};

class FromTheFreezeToLive : public FrozenCineRoad,
                            public ::testing::WithParamInterface<BackToLive> {};

TEST_P(FromTheFreezeToLive, ShowsTheFrozenImageOrNoneUntilTheFirstLiveSet) {
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    ASSERT_FALSE(views.empty());
    ASSERT_GE(views.back(), 0) << "the frozen view shows nothing";
    const std::int64_t frozenImage = views.back();
    views.clear();
    const std::int64_t actedAt = now();
    GetParam().act(app());
    ASSERT_TRUE(stages::framesShownAfter(app(), actedAt)) << "no live frames: " << state();

    const auto live =
        std::find_if(views.begin(), views.end(), [&](std::int64_t t) { return t > actedAt; });
    ASSERT_NE(live, views.end());
    std::string seen;
    for (auto view = views.begin(); view != std::next(live); ++view) {
        seen += *view < 0 ? std::string(" empty") : " " + std::to_string(*view - actedAt);
    }
    if (GetParam().cleared) {
        // The frozen cine is emptied at once. The image hub hears the unfreeze and the empty
        // publish in either order: after the unfreeze it keeps its image until the next set.
        // So until the first live set the view shows empty images or the frozen image, and
        // never another frame.
        EXPECT_EQ(std::count_if(views.begin(), live,
                                [&](std::int64_t t) { return t == -1 || t == frozenImage; }),
                  live - views.begin())
            << "shown before the first live set, the frozen image " << frozenImage - actedAt << ":"
            << seen;
    } else {
        // Only live sets replace the frozen image, be they taken just before the unfreeze.
        EXPECT_EQ(std::count(views.begin(), live, -1), 0)
            << "the view went empty before the first live set:" << seen;
    }
    EXPECT_TRUE(stages::screenIs(app(), false)) << state();
}

INSTANTIATE_TEST_SUITE_P(
    FrozenCineRoad, FromTheFreezeToLive,
    ::testing::Values(BackToLive{"TheCurrentApplicationChosenAgain",
                                 [](Composition& c) {
                                     ASSERT_TRUE(
                                         stages::chooseApplication(c, c.workflowApplication()));
                                 },
                                 true},
                      BackToLive{"TheUsersUnfreeze",
                                 [](Composition& c) { c.scanningPage().toggleFreeze(); }, false}),
    byName<BackToLive>);

TEST_F(FrozenCineRoad, TheCurrentApplicationChosenAgainAsTheUserFreezesShowsNoImageUntilLive) {
    Composition& c = app();
    // The scanner's frames stop coming, as in a Wi-Fi stall; those on their way reach the
    // screen. The choice empties the live cine, and the user's freeze in the same turn freezes
    // it with nothing.
    scanner().stopStreaming();
    ASSERT_TRUE(settles([&] {
        return received->caughtUpWith(scanner()) && received->newest() > 0 &&
               lastShown() >= received->newest();
    })) << "the frames on their way did not reach the screen: "
        << received->account(scanner());
    ASSERT_GE(views.back(), 0);
    ASSERT_TRUE(stages::chooseApplication(c, c.workflowApplication()));
    c.scanningPage().toggleFreeze();
    STAGE(road.requestRound());
    ASSERT_TRUE(settles([&] {
        return stages::screenIs(c, true) && !scanner().running() &&
               c.coreUpdate().probeReady().get();
    })) << state();
    EXPECT_TRUE(cineTimes(c.cine()).empty());
    EXPECT_EQ(views.back(), -1) << "the view shows a frame the cine does not hold";

    // The request round named the stream's address again: the unfreeze brings live frames.
    views.clear();
    const std::int64_t unfrozenAt = now();
    c.scanningPage().toggleFreeze();
    ASSERT_TRUE(stages::framesShownAfter(c, unfrozenAt)) << "no live frames: " << state();
    const auto live =
        std::find_if(views.begin(), views.end(), [&](std::int64_t t) { return t > unfrozenAt; });
    EXPECT_EQ(std::count_if(views.begin(), live, [](std::int64_t t) { return t >= 0; }), 0)
        << "the view showed an old frame before the first live set";
}

TEST_F(FrozenCineRoad, ALiveCaptureTapStillRecordsNewFrames) {
    const std::size_t from = filed.size();
    const std::int64_t heldAtTheTap = newestHeld();
    STAGE(road.startRecording());
    STAGE(road.captureCine());
    ASSERT_NO_FATAL_FAILURE(expectARecordingSince(from, heldAtTheTap));
    EXPECT_FALSE(app().cine().isFrozen());
    EXPECT_TRUE(notices.isEmpty()) << state();
}

TEST_F(FrozenCineRoad, AFailedStopThenAnUnfreezeBringsLiveFrames) {
    // The scanner refuses the stop of the user's freeze: it goes on imaging under a frozen
    // screen until the unfreeze.
    scanner().refuseNextRequest(false);
    const std::size_t stops = scanner().stops();
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(settles([&] {
        return road.errors()
            .join(QLatin1Char(';'))
            .contains(QLatin1String("Unable to stop sequence"));
    })) << "the stop was not refused: "
        << state();
    ASSERT_TRUE(settles([&] { return stages::screenIs(app(), true); })) << state();
    EXPECT_GT(scanner().stops(), stops);
    EXPECT_TRUE(scanner().running());

    const std::int64_t unfrozenAt = now();
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(settles([&] { return stages::screenIs(app(), false) && scanner().running(); }))
        << state();
    ASSERT_TRUE(stages::framesShownAfter(app(), unfrozenAt)) << "no live frames: " << state();
    ASSERT_NO_FATAL_FAILURE(stages::expectClipSince(road, unfrozenAt));
}

class TapAtAFreeze;

/// The user's freeze and capture taps in one turn of the event loop, and what follows them.
struct AfterTheTaps {
    const char* name;
    /// In the same turn, right after the taps (null: nothing).
    std::function<void(TapAtAFreeze&)> then;
    /// The GUI thread stays busy for a frame, then the road settles.
    std::function<void(TapAtAFreeze&)> settle;
    /// The taps wait for the freeze to settle.
    bool settled = false;
    /// The GUI thread busy between the taps and `then`, in ms.
    int busyBeforeMs = 0;
    /// The capture taps, each filing a clip.
    std::size_t taps = 1;
};

void PrintTo(const AfterTheTaps& after, std::ostream* out) {
    *out << after.name;
}

class TapAtAFreeze : public FrozenCineRoad, public ::testing::WithParamInterface<AfterTheTaps> {
public:
    void unfreeze() { app().scanningPage().toggleFreeze(); }
    void leaveThePage() { app().scanningPage().setActive(false); }
    void busy() { ASSERT_NO_FATAL_FAILURE(busyFor(busyFrameMs)); }
    void busyThenFrozen() {
        ASSERT_NO_FATAL_FAILURE(busy());
        STAGE(road.requestRound());
        ASSERT_TRUE(settles([&] { return stages::screenIs(app(), true); })) << state();
    }
    void busyThenLive() {
        ASSERT_NO_FATAL_FAILURE(busy());
        STAGE(road.requestRound());
        ASSERT_TRUE(settles([&] { return stages::screenIs(app(), false); })) << state();
    }
    void busyThenBackToThePage() {
        ASSERT_NO_FATAL_FAILURE(busy());
        app().scanningPage().setActive(true);
        ASSERT_NO_FATAL_FAILURE(busyThenFrozen());
    }
    /// A second scanner chosen in the same turn: the GUI thread busy after the choice.
    void anotherScannerThenBusy() {
        STAGE(road.chooseScannerOfTheSameModelWhileFrozen([&] { busy(); }));
        STAGE(road.requestRound(road.secondScanner()));
    }
};

TEST_P(TapAtAFreeze, FilesThisFreezesClipWhateverTheBusyPhoneHandlesNext) {
    const AfterTheTaps after = GetParam();
    ASSERT_NO_FATAL_FAILURE(waitForALongCine());
    const std::size_t from = filed.size();
    if (after.settled) {
        STAGE(road.freeze());
    } else {
        app().scanningPage().toggleFreeze();
    }
    const model::CaptureTarget atTheTaps = target;
    for (std::size_t tap = 0; tap < after.taps; ++tap) {
        app().capture().captureCine();
    }
    if (after.busyBeforeMs > 0) {
        ASSERT_NO_FATAL_FAILURE(busyFor(after.busyBeforeMs));
    }
    if (after.then) {
        after.then(*this);
    }
    ASSERT_NO_FATAL_FAILURE(after.settle(*this));
    ASSERT_NO_FATAL_FAILURE(waitForMovies(from, after.taps));
    const std::vector<Filed> movies = moviesFiledSince(from);
    ASSERT_EQ(movies.size(), after.taps) << state();
    const std::vector<cine::Frame> held = published->newest();
    for (const Filed& clip : movies) {
        ASSERT_NO_FATAL_FAILURE(expectTheClipOf(clip.record, held));
        ASSERT_NO_FATAL_FAILURE(expectFiledInTheExamOfTheTap(clip, atTheTaps));
    }
    EXPECT_TRUE(notices.isEmpty()) << state();
    EXPECT_FALSE(app().capture().captureInProgress());
}

INSTANTIATE_TEST_SUITE_P(
    FrozenCineRoad, TapAtAFreeze,
    ::testing::Values(AfterTheTaps{"TheUnfreezeInTheSameTurn", &TapAtAFreeze::unfreeze,
                                   &TapAtAFreeze::busyThenLive},
                      AfterTheTaps{"TheUnfreezeAfter100msBusy", &TapAtAFreeze::unfreeze,
                                   &TapAtAFreeze::busyThenLive, false, 100},
                      AfterTheTaps{"ASettledTapAndTheUnfreezeInOneTurn", &TapAtAFreeze::unfreeze,
                                   &TapAtAFreeze::busyThenLive, true},
                      AfterTheTaps{"AChangeOfScannerInTheSameTurn", nullptr,
                                   &TapAtAFreeze::anotherScannerThenBusy},
                      AfterTheTaps{"ASettledTapAndAChangeOfScannerInOneTurn", nullptr,
                                   &TapAtAFreeze::anotherScannerThenBusy, true},
                      AfterTheTaps{"TwoTapsInOneTurn", nullptr, &TapAtAFreeze::busyThenFrozen,
                                   false, 0, 2},
                      AfterTheTaps{"ThePageLeftInTheSameTurn", &TapAtAFreeze::leaveThePage,
                                   &TapAtAFreeze::busyThenBackToThePage}),
    byName<AfterTheTaps>);

class RunAndStopBeforeTheModelHears;

/// After a settled freeze, the cine runs and stops again within one busy frame, by the user
/// or by the scanner's own: the page, the slider and the capture model hear of neither before
/// the capture tap.
struct RunAndStop {
    const char* name;
    std::function<void(RunAndStopBeforeTheModelHears&)> run;
    std::function<void(RunAndStopBeforeTheModelHears&)> stop;
    /// The reports of the scanner's own among them.
    int ownReports;
};

void PrintTo(const RunAndStop& runAndStop, std::ostream* out) {
    *out << runAndStop.name;
}

class RunAndStopBeforeTheModelHears : public FrozenCineRoad,
                                      public ::testing::WithParamInterface<RunAndStop> {
public:
    void toggle() { app().scanningPage().toggleFreeze(); }
    void buttonRun() { scanner().pressButton(true); }
    void buttonStop() { scanner().pressButton(false); }
    void stationary() { scanner().freezeBySelf(driver::FreezeType::stationary); }
};

TEST_P(RunAndStopBeforeTheModelHears, ACaptureTapFilesTheNewFreezesClip) {
    ASSERT_NO_FATAL_FAILURE(waitForALongCine());
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    const std::vector<cine::Frame> earlier = published->newest();
    ASSERT_FALSE(earlier.empty());
    stages::OwnReports reports(app());
    const std::size_t from = filed.size();
    const std::uint64_t trimsBefore = trims;

    const QDeadlineTimer frame(busyFrameMs);
    const std::int64_t runAt = now();
    GetParam().run(*this);
    ASSERT_TRUE(stages::busyUntilTheCineHolds(app().cine(), 3, runAt)) << state();
    GetParam().stop(*this);
    ASSERT_TRUE(reports.busyUntilArrived(GetParam().ownReports)) << "the reports did not come";
    ASSERT_TRUE(app().cine().isFrozen()) << state();
    const model::CaptureTarget atTheTap = target;
    app().capture().captureCine();
    ASSERT_TRUE(stages::busyUntil([&] { return frame.hasExpired(); }));

    ASSERT_NO_FATAL_FAILURE(waitForMovies(from, 1));
    ASSERT_TRUE(reports.relayed(GetParam().ownReports)) << "the page did not hear of them";
    ASSERT_NO_FATAL_FAILURE(waitForTheFreezeToSettle(trimsBefore));
    const std::vector<Filed> movies = moviesFiledSince(from);
    ASSERT_EQ(movies.size(), 1u) << state();
    const std::vector<cine::Frame> held = published->newest();
    ASSERT_FALSE(held.empty());
    EXPECT_GT(held.front().start, earlier.back().end) << "the cine kept the earlier freeze";
    ASSERT_NO_FATAL_FAILURE(expectTheClipOf(movies[0].record, held));
    ASSERT_NO_FATAL_FAILURE(expectFiledInTheExamOfTheTap(movies[0], atTheTap));
    EXPECT_TRUE(notices.isEmpty()) << state();
    // The same tap once the freeze has settled files the same clip.
    STAGE(road.captureCine());
    EXPECT_TRUE(*captures().back().contexts[0].range == *movies[0].record.contexts[0].range)
        << describe(*movies[0].record.contexts[0].range) << " against "
        << describe(*captures().back().contexts[0].range);
    EXPECT_TRUE(notices.isEmpty()) << state();
}

INSTANTIATE_TEST_SUITE_P(
    FrozenCineRoad, RunAndStopBeforeTheModelHears,
    ::testing::Values(
        RunAndStop{"TheUsersUnfreezeAndFreeze", &RunAndStopBeforeTheModelHears::toggle,
                   &RunAndStopBeforeTheModelHears::toggle, 0},
        RunAndStop{"TheButtonTwice", &RunAndStopBeforeTheModelHears::buttonRun,
                   &RunAndStopBeforeTheModelHears::buttonStop, 2},
        RunAndStop{"TheButtonThenAStationaryFreeze", &RunAndStopBeforeTheModelHears::buttonRun,
                   &RunAndStopBeforeTheModelHears::stationary, 2},
        RunAndStop{"TheUsersUnfreezeThenTheButton", &RunAndStopBeforeTheModelHears::toggle,
                   &RunAndStopBeforeTheModelHears::buttonStop, 1}),
    byName<RunAndStop>);

TEST_F(FrozenCineRoad, ACaptureTappedAfterAnUnfreezeOnABusyPhoneRecordsNewFrames) {
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    const std::vector<cine::Frame> frozen = published->newest();
    ASSERT_FALSE(frozen.empty());
    const std::size_t from = filed.size();
    // The unfreeze, then a busy frame in which the cine goes live and fills with new frames:
    // the capture model still shows frozen at the tap.
    const QDeadlineTimer frame(busyFrameMs);
    const std::int64_t unfrozenAt = now();
    app().scanningPage().toggleFreeze();
    ASSERT_TRUE(stages::busyUntilTheCineHolds(app().cine(), 3, unfrozenAt)) << state();
    ASSERT_TRUE(stages::busyUntil([&] { return frame.hasExpired(); }));
    const std::int64_t heldAtTheTap = newestHeld();
    app().capture().captureCine();

    ASSERT_TRUE(settles([&] {
        return app().capture().captureInProgress() || !notices.isEmpty() ||
               moviesFiledSince(from).size() > 0;
    })) << state();
    ASSERT_TRUE(app().capture().captureInProgress()) << "no recording: " << state();
    ASSERT_TRUE(stages::framesShownAfter(app(), heldAtTheTap)) << "no live frames: " << state();
    STAGE(road.captureCine());
    ASSERT_NO_FATAL_FAILURE(expectARecordingSince(from, heldAtTheTap));
    const exam::ImageRange range = *moviesFiledSince(from).back().record.contexts[0].range;
    EXPECT_GT(static_cast<std::uint64_t>(range.first.time), frozen.back().end);
    EXPECT_GT(range.first.time, scanner().lastRunAt()) << "frames from before the run";
    EXPECT_TRUE(stages::screenIs(app(), false)) << state();
    EXPECT_TRUE(notices.isEmpty()) << state();
}

TEST_F(FrozenCineRoad, AStillTappedAtARecordingsStartSaysNoImages) {
    // The recording's start empties the cine: the still's image, on the screen at the tap,
    // is gone when its turn comes on the cine's thread.
    const std::size_t from = filed.size();
    const std::int64_t heldAtTheTap = newestHeld();
    app().capture().captureCine();
    app().capture().captureImage();
    ASSERT_TRUE(settles([&] { return !notices.isEmpty() || filed.size() > from; })) << state();
    ASSERT_TRUE(app().capture().captureInProgress()) << "no recording: " << state();
    ASSERT_TRUE(stages::framesShownAfter(app(), heldAtTheTap)) << "no live frames: " << state();
    STAGE(road.captureCine());
    ASSERT_NO_FATAL_FAILURE(expectARecordingSince(from, heldAtTheTap));
    EXPECT_EQ(filed.size(), from + 1) << "the still was filed";
    const QString said = notices.join(QStringLiteral("; "));
    EXPECT_EQ(said.toStdString(), noImagesForAStill.toStdString());
}

TEST_F(FrozenCineRoad, AnUnfreezeIntoAWiFiDropThenACaptureFilesTheFrozenClip) {
    ASSERT_NO_FATAL_FAILURE(waitForALongCine());
    ASSERT_NO_FATAL_FAILURE(freezeAndLand());
    const std::size_t from = filed.size();
    // The run the unfreeze asks for is lost with the Wi-Fi: the cine stays frozen, and so does
    // the screen until the first live set, whatever the page shows.
    test::PrivateNetwork::vanish();
    away = true;
    const model::CaptureTarget atTheTap = target;
    app().scanningPage().toggleFreeze();
    app().capture().captureCine();
    ASSERT_NO_FATAL_FAILURE(busyFor(busyFrameMs));
    ASSERT_NO_FATAL_FAILURE(waitForMovies(from, 1));
    const std::vector<Filed> movies = moviesFiledSince(from);
    ASSERT_EQ(movies.size(), 1u) << state();
    ASSERT_NO_FATAL_FAILURE(expectTheClipOf(movies[0].record, published->newest()));
    ASSERT_NO_FATAL_FAILURE(expectFiledInTheExamOfTheTap(movies[0], atTheTap));
    EXPECT_TRUE(notices.isEmpty()) << state();
    test::PrivateNetwork::comeBack();
    away = false;
    const std::int64_t backAt = now();
    ASSERT_TRUE(stages::framesShownAfter(app(), backAt)) << "no live frames: " << state();
    EXPECT_TRUE(stages::screenIs(app(), false)) << state();
    EXPECT_EQ(moviesFiledSince(from).size(), 1u);
}

} // namespace
} // namespace qov::approot::frozencineroad
