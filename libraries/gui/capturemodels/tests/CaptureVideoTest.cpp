/*
 * Drives a CaptureVideo with a fake cine and checks what it shows, asks for and plays. Loading a
 * capture makes it restore the stored layout, labels, pictograms and view settings and emit a
 * request for the frames; a later frame list from the cine starts playback and ends the loading
 * state. Frame lists arrive from another thread and pass through the function queue, so a test has
 * to process events before it looks at their effect. ReviewTest at the end puts a real
 * ReloadCapture between the request and the cine, to check loads that are answered late or out of
 * order.
 */
#include "gui/capturemodels/CaptureVideo.h"

#include "core/cine/FrameInterfaces.h"
#include "core/probe/Probe.h"
#include "core/testsupport/EventLoop.h"
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/capturemodels/PictogramsReadOnly.h"
#include "gui/scanning/ReloadCapture.h"
#include "resources/Resources.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace qov {
namespace {

using Range = std::tuple<bool, boost::optional<std::uint64_t>, boost::optional<std::uint64_t>>;

/// A cine that delivers frame lists from a thread of its own and records playback requests.
class FakeCine : public IScrollable {
public:
    boost::signals2::connection connectFrames(const FramesSlot& slot) const override {
        return frames_.connect(slot);
    }
    void scroll(std::uint64_t) override {}
    void playback(bool play, const boost::optional<std::uint64_t>& start,
                  const boost::optional<std::uint64_t>& end) override {
        plays.emplace_back(play, start, end);
    }

    // The join means that the slots have run when this returns, but work they put on the queue
    // still waits for the test's event loop. A count of 0 delivers an empty list, not a null one.
    void deliver(std::size_t count) {
        auto list = std::make_shared<const std::vector<cine::Frame>>(count, cine::Frame(1, 2));
        std::thread([this, list] { frames_(0, list); }).join();
    }

    std::vector<Range> plays;

private:
    // Mutable because connectFrames() is const and still has to add a slot.
    mutable boost::signals2::signal<void(int, const cine::FrameList&)> frames_;
};

// Leaves the view settings and the range untouched, so a layout has neither unless the caller sets
// them.
exam::Context layout(ContextType type, int x, int y, int width, int height) {
    exam::Context context;
    context.context = type;
    context.viewport = {x, y, width, height};
    return context;
}

/// 400 × 300 of B/colour above a 400 × 100 strip, on a 1000 × 600 screen at 4 px/mm.
exam::Capture capture(const QUuid& id) {
    exam::Capture c;
    c.id = id;
    c.device = {4.0, 1000, 600};
    c.controlsOnLeft = true;
    // The image spans y 20 to 320 and the strip starts at 320 with the same x and width. Their
    // union is therefore 400 × 400 with no gap, which the scaling tests rely on.
    exam::Context bColor = layout(ContextType::bColor, 10, 20, 400, 300);
    bColor.view = exam::ViewSettings{Flip::both, {}, 150.0};
    // The second number of each pair is the time that playback is expected to use, here 100 to
    // 900. The last member is the trim, which replaces both times when it is set.
    bColor.range = exam::ImageRange{{3, 100}, {3, 900}, boost::none};
    c.contexts = {bColor, layout(ContextType::spectrum, 10, 320, 400, 100)};
    // The last two numbers are the position. The size is left at 0 × 0.
    c.labels = {TextBox{"liver", 0, 0, 100, 80}, TextBox{"kidney", 0, 0, 300, 200}};
    exam::CapturePictogram pictogram;
    pictogram.name = "dog";
    c.pictograms = {pictogram};
    return c;
}

// Takes the sessions by value so that the captures can be moved into the exam. Captures keep the
// order given, which matters to the test where two of them share an id.
ExamPtr examOf(std::vector<std::vector<exam::Capture>> sessions) {
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    for (auto& captures : sessions) {
        exam::Session session;
        session.captures = std::move(captures);
        exam->sessions.push_back(std::move(session));
    }
    return exam;
}

// Members are declared in the order they depend on each other: the queue needs its target, the
// video needs the queue and the cine, and the model testers need the video's models. Destruction
// runs the other way round, so the testers go before the models they watch.
class CaptureVideoTest : public ::testing::Test {
protected:
    CaptureVideoTest() {
        QObject::connect(&video, &CaptureVideo::reloadCapture,
                         [this](QUuid examID, CapturePtr c) { reloads.emplace_back(examID, c); });
        QObject::connect(&video, &CaptureVideo::captureChanged,
                         [this](CapturePtr c) { changes.push_back(c); });
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    FakeCine cine;
    CaptureVideo video{queue, cine};
    // In Fatal mode a model that breaks the item model rules, for example by changing its rows
    // without the matching signals, aborts the test run at once, so no test has to check for this
    // itself.
    QAbstractItemModelTester labelsTester{video.labels(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester pictogramsTester{
        video.pictograms(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<std::pair<QUuid, CapturePtr>> reloads;
    std::vector<CapturePtr> changes;
};

// Each of the three loads has to leave the page in the same empty state, whether a capture was
// shown before it, as in the first case, or nothing was, as in the other two.
TEST_F(CaptureVideoTest, NoExamOrNoIdShowsNothing) {
    const QUuid id = QUuid::createUuid();
    const ExamPtr exam = examOf({{capture(id)}});
    video.loadCapture(exam, id); // a capture shown before
    reloads.clear();
    changes.clear();
    QSignalSpy cleared(&video, &CaptureVideo::clearBuffer);
    // In order: no exam, a null id, and a valid id that the exam does not contain.
    const std::vector<std::pair<ExamPtr, QUuid>> cases{
        {nullptr, id}, {exam, QUuid()}, {exam, QUuid::createUuid()}};
    for (const auto& c : cases) {
        video.loadCapture(c.first, c.second);
        EXPECT_TRUE(video.captureID().isNull());
        EXPECT_FALSE(video.loading());
        EXPECT_FALSE(video.controlsOnLeft());
        EXPECT_FALSE(video.zoomed());
        EXPECT_EQ(video.labels()->rowCount(), 0);
        // With nothing shown the area falls back to 1 × 1 instead of an empty size.
        EXPECT_EQ(video.labels()->imageArea(), QSizeF(1, 1));
        EXPECT_EQ(video.pictograms()->rowCount(), 0);
    }
    // The buffer is cleared by each load, even when the page was already empty.
    EXPECT_EQ(cleared.count(), 3);
    EXPECT_TRUE(reloads.empty());
    ASSERT_EQ(changes.size(), 3u);
    // The change is still announced, with a null capture, so that a listener learns that nothing
    // is shown any more.
    EXPECT_FALSE(changes[0] || changes[1] || changes[2]);
}

// The same id occurs twice, as the second capture of the first session and again in the second
// session with controlsOnLeft turned off. That flag tells which of the two was picked.
TEST_F(CaptureVideoTest, AFoundCaptureRestoresItsPageAndAsksForItsFrames) {
    const QUuid id = QUuid::createUuid();
    exam::Capture later = capture(id);
    later.controlsOnLeft = false;
    const ExamPtr exam = examOf({{capture(QUuid::createUuid()), capture(id)}, {later}});
    // Set before the load, so the scaled sizes below have to be worked out when the capture
    // arrives and not just when the output size changes.
    video.setOutputSize({200, 400});
    QSignalSpy loading(&video, &CaptureVideo::loadingChanged);
    video.loadCapture(exam, id);

    EXPECT_EQ(video.captureID(), id);
    EXPECT_TRUE(video.loading());
    EXPECT_EQ(loading.count(), 1);
    EXPECT_TRUE(video.controlsOnLeft()) << "the earlier session's capture is shown";
    EXPECT_TRUE(video.zoomed());
    EXPECT_TRUE(video.flipX());
    EXPECT_TRUE(video.flipY());
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].first, exam->id);
    // Compares addresses: the request must carry a pointer to the capture inside the exam, not to
    // an equal copy.
    EXPECT_EQ(reloads[0].second.get(), &exam->sessions[0].captures[1]);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], reloads[0].second);

    // The union of the layouts is 400 × 400; it is scaled into 200 × 400.
    EXPECT_EQ(video.labels()->imageArea(), QSizeF(400, 400));
    // The fit takes the smaller of 200 / 400 and 400 / 400, which is 0.5, so 400 × 400 becomes 200
    // × 200 and half of the output height stays unused.
    EXPECT_EQ(video.scaledSize(), QSizeF(200, 200));
    EXPECT_EQ(video.spectrumScaling(), 0.5);
    // The smaller screen side of 600: 12.5 mm at 4 px/mm is 50, below 600 / 7.
    EXPECT_EQ(video.buttonHeight(), 25.0);

    ASSERT_EQ(video.labels()->rowCount(), 2);
    EXPECT_EQ(video.labels()->labels()[1].label, "kidney");
    EXPECT_EQ(video.labels()->labels()[1].position, QPointF(300, 200));
    EXPECT_EQ(video.pictograms()->rowCount(), 1);

    // The capture pointer keeps the exam alive.
    const std::weak_ptr<const exam::Exam> held = exam;
    const CapturePtr kept = changes[0];
    changes.clear();
    reloads.clear();
    video.loadCapture(nullptr, QUuid());
    EXPECT_FALSE(held.expired());
    EXPECT_EQ(kept->id, id);
}

// Varies the first layout's view settings and range, and checks both the flags on the page and the
// bounds handed to the cine once frames arrive.
TEST_F(CaptureVideoTest, ViewSettingsAndRangesOfTheImageLayout) {
    struct Case {
        const char* name;
        boost::optional<exam::ViewSettings> view;
        boost::optional<exam::ImageRange> range;
        bool spectrumOnly;
        bool zoomed;
        bool flipX;
        bool flipY;
        Range played;
    };
    const exam::ImageRange untrimmed{{3, 100}, {3, 900}, boost::none};
    exam::ImageRange trimmed = untrimmed;
    trimmed.trim = cine::TimeRange(200, 700);
    // The zoom limit lies at 100: exactly 100 does not count as zoomed, 100.5 does. A trim of 200
    // to 700 wins over the range of 100 to 900. Without a range, playback still starts but has no
    // bounds.
    const std::vector<Case> cases{
        {"zoom 100 is not zoomed", exam::ViewSettings{Flip::horizontal, {}, 100.0}, untrimmed,
         false, false, true, false, Range{true, 100u, 900u}},
        {"a trim is played", exam::ViewSettings{Flip::vertical, {}, 100.5}, trimmed, false, true,
         false, true, Range{true, 200u, 700u}},
        {"no view settings, no range", boost::none, boost::none, false, false, false, false,
         Range{true, boost::none, boost::none}},
        {"no image layout", exam::ViewSettings{Flip::both, {}, 300.0}, trimmed, true, false, false,
         false, Range{true, boost::none, boost::none}},
    };
    for (const Case& c : cases) {
        exam::Capture shown = capture(QUuid::createUuid());
        shown.contexts[0].view = c.view;
        shown.contexts[0].range = c.range;
        if (c.spectrumOnly) {
            // Removes the image layout together with its settings. Only the spectrum is left, so
            // the zoom of 300, the flips and the trim of that case must have no effect.
            shown.contexts.erase(shown.contexts.begin());
        }
        video.loadCapture(examOf({{shown}}), shown.id);
        EXPECT_EQ(video.zoomed(), c.zoomed) << c.name;
        EXPECT_EQ(video.flipX(), c.flipX) << c.name;
        EXPECT_EQ(video.flipY(), c.flipY) << c.name;
        // Emptied so that the wait below ends on this case's request and not on one left from the
        // case before.
        cine.plays.clear();
        cine.deliver(2);
        ASSERT_TRUE(test::processUntil([&] { return !cine.plays.empty(); })) << c.name;
        EXPECT_EQ(cine.plays.back(), c.played) << c.name;
        EXPECT_TRUE(video.loaded()) << c.name;
    }
}

// A list of one frame or none must neither play nor end the loading state. The capture keeps
// waiting, and a later list of three still starts it.
TEST_F(CaptureVideoTest, OnlyTwoFramesOrMoreStartPlayback) {
    const exam::Capture shown = capture(QUuid::createUuid());
    video.loadCapture(examOf({{shown}}), shown.id);
    cine.deliver(1);
    cine.deliver(0);
    // There is no event to wait for when nothing should happen, so the queue is emptied before the
    // checks. Without this they would pass simply because the lists had not been handled yet.
    test::drainEvents();
    EXPECT_TRUE(cine.plays.empty());
    EXPECT_TRUE(video.loading());
    cine.deliver(3);
    ASSERT_TRUE(test::processUntil([&] { return video.loaded(); }));
    EXPECT_FALSE(video.loading());
    ASSERT_EQ(cine.plays.size(), 1u);
}

// A capture with no layouts is still chosen, with an image area of 1 × 1. Fitted into 300 × 200 it
// grows by the smaller factor, 200, which gives both the scaled size of 200 × 200 and the scale of
// 200.
TEST_F(CaptureVideoTest, ACaptureWithoutLayoutsHasAUnitImage) {
    exam::Capture bare = capture(QUuid::createUuid());
    bare.contexts.clear();
    video.setOutputSize({300, 200});
    video.loadCapture(examOf({{bare}}), bare.id);
    EXPECT_EQ(video.captureID(), bare.id);
    EXPECT_EQ(video.labels()->imageArea(), QSizeF(1, 1));
    EXPECT_EQ(video.scaledSize(), QSizeF(200, 200));
    EXPECT_EQ(video.spectrumScaling(), 200.0);
    EXPECT_FALSE(video.zoomed());
}

TEST_F(CaptureVideoTest, OutputSizesWithinTheToleranceChangeNothing) {
    const exam::Capture shown = capture(QUuid::createUuid());
    video.loadCapture(examOf({{shown}}), shown.id);
    EXPECT_EQ(video.spectrumScaling(), 1.0) << "no output size yet";
    // 12.5 mm at 4 px/mm, with the scale still at 1.
    EXPECT_EQ(video.buttonHeight(), 50.0);
    // Makes the scale 800 / 400 = 2, so that the later step to 400 × 800 is a real change. The
    // spies are created afterwards and do not count this one.
    video.setOutputSize({800, 800});
    QSignalSpy output(&video, &CaptureVideo::outputSizeChanged);
    QSignalSpy scaled(&video, &CaptureVideo::scaledSizeChanged);
    QSignalSpy scaling(&video, &CaptureVideo::spectrumScalingChanged);
    // The width differs by about 8e-11, so sizes must be compared with a tolerance. An exact
    // comparison would send signals for rounding noise.
    video.setOutputSize({800 * (1 + 1e-13), 800});
    EXPECT_EQ(output.count() + scaled.count() + scaling.count(), 0);
    // The scaled size goes from 800 × 800 to 400 × 400, and the scale from 2 back to 1.
    video.setOutputSize({400, 800});
    EXPECT_EQ(output.count(), 1);
    EXPECT_EQ(scaled.count(), 1);
    EXPECT_EQ(video.spectrumScaling(), 1.0);
    video.setOutputSize({0, 0});
    EXPECT_EQ(video.spectrumScaling(), 1.0) << "a scaled width of 0 keeps the scale 1";
    EXPECT_EQ(video.buttonHeight(), 50.0);
}

// A finished reload is accepted when its exam and capture are the ones chosen and it brings a
// probe. Otherwise the page drops its capture, as if stopped.
TEST_F(CaptureVideoTest, AReloadThatNoLongerMatchesStops) {
    const exam::Capture shown = capture(QUuid::createUuid());
    const ExamPtr exam = examOf({{shown}});
    std::vector<CaptureVideo::ProbePtr> probes;
    video.probeLoaded.connect([&](const CaptureVideo::ProbePtr& p) { probes.push_back(p); });
    const auto probe = std::make_shared<const Probe>();
    // Points at the capture but shares ownership of the whole exam, so the exam lives as long as
    // this pointer does.
    const CapturePtr same(exam, &exam->sessions[0].captures[0]);
    video.loadCapture(exam, shown.id);
    video.captureLoaded(exam->id, same, probe);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0], probe);
    EXPECT_EQ(video.captureID(), shown.id);

    QSignalSpy cleared(&video, &CaptureVideo::clearBuffer);
    // Each entry breaks one condition and keeps the others valid: another exam, no capture, no
    // probe, another capture.
    const std::vector<std::tuple<QUuid, CapturePtr, CaptureVideo::ProbePtr>> mismatches{
        {QUuid::createUuid(), same, probe},
        {exam->id, nullptr, probe},
        {exam->id, same, nullptr},
        {exam->id, std::make_shared<const exam::Capture>(capture(QUuid::createUuid())), probe}};
    for (const auto& m : mismatches) {
        // The mismatch before this one cleared the choice, so the capture has to be chosen again
        // for each entry.
        video.loadCapture(exam, shown.id);
        video.captureLoaded(std::get<0>(m), std::get<1>(m), std::get<2>(m));
        EXPECT_TRUE(video.captureID().isNull());
        EXPECT_FALSE(video.loading());
    }
    // Four entries with two clears each. The first load of the test came before the spy and is not
    // counted.
    EXPECT_EQ(cleared.count(), 8) << "one from each load, one from each stop";
    EXPECT_EQ(probes.size(), 1u);
}

// Frames can still arrive after the choice is gone. Three ways of losing it are tried, each
// followed by a list that would be long enough to start playback if a capture were chosen.
TEST_F(CaptureVideoTest, FramesWhileNoCaptureIsChosenNeitherPlayNorLoad) {
    const exam::Capture shown = capture(QUuid::createUuid());
    const ExamPtr exam = examOf({{shown}});
    const auto other = std::make_shared<const exam::Capture>(capture(QUuid::createUuid()));
    const auto probe = std::make_shared<const Probe>();
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"stopped", [&] { video.stop(); }},
        {"a capture not found", [&] { video.loadCapture(exam, QUuid::createUuid()); }},
        {"another capture reloaded", [&] { video.captureLoaded(exam->id, other, probe); }},
    };
    for (const auto& [name, unchoose] : cases) {
        SCOPED_TRACE(name);
        video.loadCapture(exam, shown.id);
        unchoose();
        ASSERT_TRUE(video.captureID().isNull());
        cine.plays.clear();
        cine.deliver(3);
        test::drainEvents();
        EXPECT_TRUE(cine.plays.empty());
        EXPECT_FALSE(video.loaded());
        EXPECT_FALSE(video.loading());
    }
}

/// The page wired to a real reloader as the application wires them. The test answers the
/// loads; the fake cine is the review buffer and reports the frames of each fill.
class ReviewTest : public CaptureVideoTest {
protected:
    ReviewTest() {
        resources::initialise();
        QObject::connect(&video, &CaptureVideo::reloadCapture, &reload,
                         &ReloadCapture::onReloadCapture);
        QObject::connect(&video, &CaptureVideo::clearBuffer, &reload,
                         &ReloadCapture::onClearBuffer);
        QObject::connect(&reload, &ReloadCapture::captureLoaded, &video,
                         &CaptureVideo::captureLoaded);
        video.probeLoaded.connect([this](const CaptureVideo::ProbePtr& p) { probes.push_back(p); });
    }

    // All images are copies of one blank image. The tests use just their number and the address of
    // the list.
    static patient::LoadedImagesPtr imagesOf(std::size_t count) {
        return std::make_shared<const patient::LoadedImages>(
            NamedOptionalText("L7", "SN1", boost::none),
            std::vector<LoadedImage>(count, LoadedImage(0, nullptr, 0, nullptr, nullptr)),
            std::map<QString, QByteArray>(), std::map<QString, QByteArray>());
    }

    /// Answers the load asked for at `index` from a thread of its own.
    void answer(std::size_t index, const patient::LoadedImagesPtr& images) {
        // An index without a load throws from at(), which fails the test.
        const ReloadCapture::Completion completion = loads.at(index).second;
        std::thread([&] { completion(boost::none, images); }).join();
        test::drainEvents();
    }

    std::vector<std::pair<QUuid, ReloadCapture::Completion>> loads;
    std::vector<ReloadCapture::ImagesPtr> fills;
    std::vector<CaptureVideo::ProbePtr> probes;
    // Declared last because its functions use loads, fills and the cine: those exist before it and
    // are destroyed after it.
    ReloadCapture reload{
        [this](const QUuid&, const QUuid& captureID, int, ReloadCapture::Completion done) {
            // Keeps the completion instead of calling it, so a test can decide when, and in which
            // order, the loads finish.
            loads.emplace_back(captureID, std::move(done));
        },
        [this](ReloadCapture::ImagesPtr images) {
            fills.push_back(images);
            // A null list empties the buffer and is reported as 0 frames, which is too few to
            // start playback.
            cine.deliver(images ? images->size() : 0);
        },
        queue};
};

// Two captures are chosen in quick succession, so two loads are open at once. Whichever is
// answered first, the buffer, the playback bounds and the probe must belong to the second capture.
TEST_F(ReviewTest, TheCaptureTappedLastIsReviewedWithItsOwnFrames) {
    const exam::Capture whole = capture(QUuid::createUuid());
    exam::Capture trimmed = capture(QUuid::createUuid());
    trimmed.contexts[0].range->trim = cine::TimeRange(500, 900);
    const ExamPtr exam = examOf({{whole, trimmed}});
    for (const bool wholeFirst : {true, false}) {
        SCOPED_TRACE(wholeFirst ? "the whole cine's load completes first"
                                : "the whole cine's load completes last");
        // Loads and probes restart each round so that indexes and counts hold. Fills and plays go
        // on growing, so the checks below use a start index or the last entry.
        loads.clear();
        probes.clear();
        video.loadCapture(exam, whole.id);
        video.loadCapture(exam, trimmed.id);
        // Taken after both choices, so the checks on fills skip what happened before the second
        // one.
        const std::size_t tapped = fills.size();
        ASSERT_EQ(loads.size(), 2u);
        ASSERT_EQ(loads[1].first, trimmed.id);
        const auto wholeImages = imagesOf(5);
        const auto trimmedImages = imagesOf(3);
        if (wholeFirst) {
            answer(0, wholeImages);
            answer(1, trimmedImages);
        } else {
            answer(1, trimmedImages);
            answer(0, wholeImages);
        }

        ASSERT_TRUE(test::processUntil([&] { return video.loaded(); }));
        EXPECT_EQ(video.captureID(), trimmed.id);
        ASSERT_GT(fills.size(), tapped);
        // Compares the address of the list inside the loaded images, which shows that the very
        // images answered for this capture reached the buffer.
        EXPECT_EQ(fills.back().get(), &trimmedImages->images);
        for (std::size_t i = tapped; i < fills.size(); ++i) {
            // Null fills are allowed here, since they just clear the buffer. The first capture's
            // images must not appear even for a moment.
            EXPECT_NE(fills[i].get(), &wholeImages->images) << "fill " << i;
        }
        ASSERT_FALSE(cine.plays.empty());
        // The trim of the second capture. The first one has no trim and would have given 100 to
        // 900.
        EXPECT_EQ(cine.plays.back(), (Range{true, 500u, 900u}));
        EXPECT_EQ(probes.size(), 1u);
    }
}

// The load cannot be called back once it is open, so its late answer still arrives after the stop
// and must not put images into the buffer.
TEST_F(ReviewTest, AStopWhileAReloadIsInFlightLeavesTheBufferEmpty) {
    const exam::Capture shown = capture(QUuid::createUuid());
    video.loadCapture(examOf({{shown}}), shown.id);
    video.stop();
    const std::size_t stopped = fills.size();
    ASSERT_EQ(loads.size(), 1u);
    answer(0, imagesOf(5));
    test::drainEvents();
    // Further fills are accepted after the stop as long as they are null and so leave the buffer
    // empty.
    for (std::size_t i = stopped; i < fills.size(); ++i) {
        EXPECT_FALSE(fills[i]) << "fill " << i;
    }
    EXPECT_TRUE(video.captureID().isNull());
    EXPECT_FALSE(video.loaded());
    EXPECT_TRUE(cine.plays.empty());
    EXPECT_TRUE(probes.empty());
}

} // namespace
} // namespace qov
