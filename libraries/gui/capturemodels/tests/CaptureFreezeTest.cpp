// A capture tapped as the cine freezes: the cine freezes before the capture model hears of it,
// and the trim of that freeze arrives later still.

#include "CaptureFixture.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/scanning/CineFreeze.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace qov::model {
namespace {

using namespace capturetest;
using cine::test::sec;

// A tap on a frozen cine must ask for one copy and wait. The clip is then cut to the trim the
// model knows when the copy arrives, whatever it knew at the tap.
TEST_F(CaptureModelTest, EveryTapOnAFrozenCineTakesOneCopyCutToTheTrimAtItsAnswer) {
    struct Case {
        const char* name;
        // Runs after the fake is marked frozen. The empty case leaves the model to find that out
        // from the handle alone.
        std::function<void()> before; ///< what the model heard before the tap
    };
    const std::vector<Case> cases{
        {"the model not told", [] {}},
        {"told, with an earlier freeze's trim",
         [this] {
             capture->setFrozen(true);
             // This trim belongs to the earlier freeze; if the model kept it, the clip would come
             // out as 1 to 2 ms and the checks on 11 and 13 ms would fail.
             capture->setTrimTimes(1 * ms, 2 * ms);
             capture->setFrozen(false);
             capture->setFrozen(true);
         }},
        {"told, with this freeze's trim",
         [this] {
             capture->setFrozen(true);
             capture->setTrimTimes(11 * ms, 13 * ms);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the calls and callbacks of the previous case, so the exact comparison of `calls`
        // below starts from nothing.
        frames = FakeFrames();
        build(frames);
        events.clear();
        captured.clear();
        show();
        frames.frozen = true;
        c.before();
        capture->captureCine();
        EXPECT_EQ(events, std::vector<std::string>{"captureTriggered"});
        // A frozen tap only waits for a copy, so it must not count as a running recording.
        EXPECT_FALSE(capture->captureInProgress());
        EXPECT_EQ(frames.calls, std::vector<std::string>{"copyFrames"});
        // The notice and this freeze's trim land before the cine's answer.
        capture->setFrozen(true);
        // The same trim in all cases, so the expected clip is the same however the tap began.
        capture->setTrimTimes(11 * ms, 13 * ms);
        // The copy holds 9 to 14 ms, wider than the trim on both sides, so a clip of 11 to 13 ms
        // proves that the cut was made: 9, 10 and 14 fall away.
        frames.deliverCopy(storeOf(3, range(9, 6)));
        // The answer came on another thread, so the event loop has to run before the capture can
        // appear.
        ASSERT_TRUE(test::processUntil([&] { return captured.size() == 1; }));
        const exam::ImageRange& clip = *captured[0].record.contexts[0].range;
        ASSERT_TRUE(clip.trim);
        EXPECT_EQ(*clip.trim, cine::TimeRange(11 * ms, 13 * ms));
        EXPECT_EQ(clip.first.time, static_cast<std::int64_t>(11 * ms));
        EXPECT_EQ(clip.last.time, static_cast<std::int64_t>(13 * ms));
        EXPECT_EQ(frames.calls, std::vector<std::string>{"copyFrames"}) << "nothing cleared";
    }
}

/// A handle whose `isFrozen` says live whatever the cine is: the tap's own check can lose a
/// race with a freeze, which only the cine's step then sees.
class LiveLooking : public ICaptureFrames {
public:
    // Keeps a reference only; the wrapped handle must outlive this object.
    explicit LiveLooking(ICaptureFrames& frames) : frames_(frames) {}
    void setRetrospectiveSeconds(int seconds) override { frames_.setRetrospectiveSeconds(seconds); }
    void setProspectiveSeconds(int seconds) override { frames_.setProspectiveSeconds(seconds); }
    void clear() override { frames_.clear(); }
    void captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                const CountdownCallback& countdown) override {
        frames_.captureProspectiveCine(continuous, done, countdown);
    }
    void finishProspectiveCine() override { frames_.finishProspectiveCine(); }
    void fetchUnprocessed(const ImagesCallback& done) override { frames_.fetchUnprocessed(done); }
    void fetchUnprocessed(const ImagesCallback& done, std::uint64_t start,
                          std::uint64_t end) override {
        frames_.fetchUnprocessed(done, start, end);
    }
    void fetchUnprocessed(const std::vector<ImageMatch>& matches,
                          const ImagesCallback& done) override {
        frames_.fetchUnprocessed(matches, done);
    }
    void fetchProcessed(const ImagesCallback& done) override { frames_.fetchProcessed(done); }
    // The one answer that is not passed on. The model therefore takes its live path even when the
    // cine is frozen.
    bool isFrozen() const override { return false; }
    void copyFrames(const StoreCallback& done) override { frames_.copyFrames(done); }
    void clearAndCapture(bool continuous, const ImagesCallback& done,
                         const CountdownCallback& countdown,
                         const StoreCallback& whenFrozen) override {
        // Passes `whenFrozen` through unchanged, so the real cine can still report the freeze that
        // `isFrozen` hides.
        frames_.clearAndCapture(continuous, done, countdown, whenFrozen);
    }

private:
    ICaptureFrames& frames_;
};

/// The application's own chain over a real cine: its gate freezes it, the slider trims what it
/// publishes, and the capture model hears of the freeze through the queue, as from the image hub.
class CaptureOverCine : public CaptureModelTest {
protected:
    // The base class has already built a model over the fake; this replaces it with one over the
    // real cine.
    CaptureOverCine() { over(handle.frames()); }
    // Members of this class are destroyed before those of the base. The model lives in the base
    // but uses `handle`, so it has to go here, while the handle still exists.
    ~CaptureOverCine() override { capture.reset(); }

    /// A new model over `frames`, wired to the cine as the application wires it.
    void over(ICaptureFrames& frames) {
        // Both connections post to the old model, so they are cut before `build` destroys it.
        frozenNotice.disconnect();
        liveImages.disconnect();
        build(frames);
        // Needs no explicit disconnect on a rebuild, since Qt drops the connection when the
        // receiving model is destroyed.
        QObject::connect(&slider, &CineSlider::trimTimesChanged, capture.get(),
                         &Capture::setTrimTimes);
        // Posting through the queue is what opens the gap these tests are about: the cine is
        // frozen at once, while the model hears of it only when the event loop runs.
        frozenNotice = cine.connectFrozen(WeakFunctionPost(
            queue, capture.get(), [](Capture* self, bool frozen) { self->setFrozen(frozen); }));
        liveImages = cine.connectImages(
            ContextType::bColor,
            WeakFunctionPost(queue, capture.get(), [this](Capture* self, const ImagesPtr& set) {
                // Counts sets as they reach the model, not as they enter the cine, so
                // `feedSeconds` can wait until the model has them.
                ++shown;
                self->newImage(ImageWrapper(set));
            }));
        // The rebuilt model starts without labels and parameters, so both are given again.
        pin();
        show();
    }

    /// Live B frames a second apart from `from` s, shown to the model.
    void feedSeconds(std::uint32_t from, std::uint32_t count) {
        const int before = shown;
        for (std::uint32_t k = from; k < from + count; ++k) {
            const auto image = cine::test::image(map, 1, k, k * sec, 10);
            cine.addImage(image, image);
        }
        // Running the event loop here also delivers any other notice already queued, so tests that
        // need the model to be behind add frames directly. A failure only leaves this helper,
        // hence ASSERT_NO_FATAL_FAILURE around the calls.
        ASSERT_TRUE(test::processUntil([&] { return shown == before + static_cast<int>(count); }));
    }

    // The times of the frames the cine holds now, used to show that a capture did not empty it.
    std::vector<std::int64_t> held() {
        std::promise<std::vector<std::int64_t>> times;
        handle.fetchUnprocessed([&times](const cine::ImageSet& set) {
            std::vector<std::int64_t> found;
            for (const Image& image : *set) {
                found.push_back(static_cast<std::int64_t>(image.time()));
            }
            times.set_value(found);
        });
        // Waits for the answer, which also keeps `times` alive while the callback refers to it.
        return times.get_future().get();
    }

    /// The clip a movie capture files now, after whatever it waits for.
    exam::ImageRange clip() {
        // Waits for one capture more than there were, so earlier ones are not taken for the
        // answer.
        const std::size_t before = captured.size();
        capture->captureCine();
        EXPECT_TRUE(test::processUntil([&] { return captured.size() == before + 1; }));
        // If the wait fails, an empty range is returned and the caller's comparison fails, without
        // reading a capture that is not there.
        return captured.size() > before ? *captured.back().record.contexts[0].range
                                        : exam::ImageRange();
    }

    const std::shared_ptr<const InfoMap> map =
        InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    // Declared before the handle, the gate and the slider, which are built on it and so are
    // destroyed first.
    Cine cine{20, 20};
    CineCapture handle{cine};
    CineFreeze gate{cine};
    CineSlider slider{queue, cine, settings.clipSeconds};
    // Scoped and declared after the cine, so both connections end before the cine is destroyed.
    boost::signals2::scoped_connection frozenNotice;
    boost::signals2::scoped_connection liveImages;
    int shown = 0;
};

// For each source of a freeze, a movie and a still are tapped before the event loop has run. Both
// must match what a tap after the freeze has settled would give.
TEST_F(CaptureOverCine, TapsRightAfterAnyFreezeFileThisFreezesClipAndKeepTheCine) {
    const std::vector<std::pair<const char*, std::function<void(CineFreeze&)>>> freezes{
        {"the user's freeze", [](CineFreeze& gate) { gate.onImagingHeld(true); }},
        {"a loss", [](CineFreeze& gate) { gate.onLinkLost(); }},
        {"a stop of the scanner's own",
         [](CineFreeze& gate) {
             FreezeInfo stop;
             stop.type = driver::FreezeType::button;
             stop.running = false;
             // The report is made from another thread and joined, so the gate has handled it
             // before the taps below.
             std::thread([&] { gate.onScannerReport(stop); }).join();
         }},
    };
    std::uint32_t from = 100;
    for (const auto& [name, freeze] : freezes) {
        SCOPED_TRACE(name);
        // Six seconds of frames against a clip of two: the whole cine and the clip differ.
        ASSERT_NO_FATAL_FAILURE(feedSeconds(from, 6));
        const std::size_t before = captured.size();
        freeze(gate);
        capture->captureCine();
        capture->captureImage();
        ASSERT_TRUE(test::processUntil([&] { return captured.size() == before + 2; }));
        // `events` is not cleared between rounds, so these two counts cover every round so far.
        EXPECT_EQ(std::count(events.begin(), events.end(), internal), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), "cineCleared"), 0);
        // The still needs no wait, so it may be filed first.
        const bool movieFirst = captured[before].type == CaptureType::movie;
        const Captured& movie = captured[movieFirst ? before : before + 1];
        const Captured& still = captured[movieFirst ? before + 1 : before];
        ASSERT_EQ(movie.type, CaptureType::movie);
        const exam::ImageRange tapped = *movie.record.contexts[0].range;
        // The frames run from `from` to `from` + 5 s, and the two-second clip ends at the newest:
        // `from` + 3, 4 and 5 s, three images with both ends counted.
        EXPECT_EQ(movie.images->size(), 3u);
        EXPECT_EQ(tapped.first.time, static_cast<std::int64_t>((from + 3) * sec));
        ASSERT_EQ(still.type, CaptureType::image);
        EXPECT_EQ(still.images->front().time(), (from + 5) * sec)
            << "the still is not the image on screen";

        EXPECT_EQ(clip(), tapped) << "a tap once the freeze settled files another clip";
        EXPECT_EQ(held().size(), 6u) << "the frozen cine was emptied";

        // Unfrozen by the scanner's run, with the clip moved at this freeze.
        slider.moveLeftTick(0);
        // The user's release alone is followed by the scanner's report that it runs, as both steps
        // are part of this unfreeze.
        gate.onImagingHeld(false);
        gate.onSequenceStarted();
        // The next round uses 110 to 115 s, later than the 100 to 105 s of this one, so frames of
        // two rounds cannot be confused.
        from += 10;
    }
}

// Both captures belong to the moment of the tap. Everything after it happens before the event loop
// runs, so the model gets all the notices late and in one go.
TEST_F(CaptureOverCine, WhatIsHandledAfterAFrozenTapNeverChangesTheClipItFiles) {
    ASSERT_NO_FATAL_FAILURE(feedSeconds(100, 6));
    gate.onImagingHeld(true);
    capture->captureCine();
    capture->captureImage();
    // Before the model hears of any of it: the scanner runs, the cine is cleared, new frames
    // come and the user freezes again.
    gate.onImagingHeld(false);
    gate.onSequenceStarted();
    // Removes the tapped frames from the cine itself, so the clip can only come from what was
    // taken at the tap.
    handle.clear();
    for (std::uint32_t k = 200; k < 206; ++k) {
        const auto image = cine::test::image(map, 1, k, k * sec, 10);
        // Added without `feedSeconds`, which would run the event loop and let the model hear of
        // the first freeze too early.
        cine.addImage(image, image);
    }
    // This second freeze has a clip of its own, 203 to 205 s; filing that one would be the mistake
    // this test looks for.
    gate.onImagingHeld(true);
    ASSERT_TRUE(test::processUntil([&] { return captured.size() == 2; }));
    EXPECT_EQ(std::count(events.begin(), events.end(), noMovie), 0);
    ASSERT_EQ(captured[0].type, CaptureType::movie);
    const exam::ImageRange tapped = *captured[0].record.contexts[0].range;
    // The last two seconds of the first freeze, 103 to 105 s out of 100 to 105 s.
    EXPECT_EQ(tapped.first.time, static_cast<std::int64_t>(103 * sec));
    EXPECT_EQ(tapped.last.time, static_cast<std::int64_t>(105 * sec));
    ASSERT_EQ(captured[1].type, CaptureType::image);
    EXPECT_EQ(captured[1].images->front().time(), 105 * sec);
}

// The model still believes in the first freeze, with its trim, when the tap comes. The clip must
// follow the cine's second freeze instead.
TEST_F(CaptureOverCine, AnUnfreezeAndAFreezeTheModelHasNotHeardGiveThisFreezesClip) {
    const std::vector<std::pair<const char*, std::function<void()>>> refreezes{
        {"the user's unfreeze and freeze",
         [this] {
             gate.onImagingHeld(false);
             gate.onSequenceStarted();
         }},
        {"the scanner's button twice",
         [this] {
             FreezeInfo run;
             run.type = driver::FreezeType::button;
             run.running = true;
             std::thread([&] { gate.onScannerReport(run); }).join();
         }},
    };
    std::uint32_t from = 100;
    for (const auto& [name, unfreeze] : refreezes) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(feedSeconds(from, 6));
        gate.onImagingHeld(true);
        // Running the event loop to its capture leaves the model knowing this freeze and its trim,
        // which is the stale state the rest of the round depends on.
        EXPECT_EQ(clip().first.time, static_cast<std::int64_t>((from + 3) * sec))
            << "the settled freeze";
        // Within one busy frame: live again, new frames, frozen again, then the tap.
        unfreeze();
        for (std::uint32_t k = from + 20; k < from + 26; ++k) {
            const auto image = cine::test::image(map, 1, k, k * sec, 10);
            // The images are queued for the model but not yet delivered, so it has heard neither
            // of the unfreeze nor of these frames.
            cine.addImage(image, image);
        }
        FreezeInfo stop;
        stop.type = driver::FreezeType::button;
        stop.running = false;
        std::thread([&] { gate.onScannerReport(stop); }).join();
        // Only events from here on are searched for the error.
        const std::size_t before = events.size();
        const exam::ImageRange tapped = clip();
        EXPECT_EQ(
            std::count(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(), noMovie),
            0);
        // Of the new frames at `from` + 20 to 25 s, the last two seconds: 123 to 125 s in the
        // first round. A clip at 103 s would be the old freeze's.
        EXPECT_EQ(tapped.first.time, static_cast<std::int64_t>((from + 23) * sec));
        EXPECT_EQ(tapped.last.time, static_cast<std::int64_t>((from + 25) * sec));
        // Live again by the scanner's button.
        FreezeInfo run;
        run.type = driver::FreezeType::button;
        run.running = true;
        std::thread([&] { gate.onScannerReport(run); }).join();
        // Moves well past `from` + 25 s, the newest time this round used.
        from += 100;
    }
}

// The tap takes the live path and starts a recording, and only the cine's own step finds the
// freeze. The model must then file the frozen clip and wind up the recording it had announced.
TEST_F(CaptureOverCine, ALiveTapWhoseStepFindsTheCineFrozenFilesTheFrozenClip) {
    LiveLooking lying(handle.frames());
    over(lying);
    int started = 0;
    int ended = 0;
    // Up for each capture in flight and down for each landed, so 0 at the end means that the two
    // signals were balanced.
    int inFlight = 0;
    QObject::connect(capture.get(), &Capture::recordingStarted, [&] { ++started; });
    QObject::connect(capture.get(), &Capture::recordingEnded, [&] { ++ended; });
    QObject::connect(capture.get(), &Capture::captureInFlight, [&] { ++inFlight; });
    QObject::connect(capture.get(), &Capture::captureLanded, [&] { --inFlight; });
    ASSERT_NO_FATAL_FAILURE(feedSeconds(100, 6));
    gate.onImagingHeld(true);
    const exam::ImageRange tapped = clip();
    EXPECT_EQ(tapped.first.time, static_cast<std::int64_t>(103 * sec));
    EXPECT_EQ(tapped.last.time, static_cast<std::int64_t>(105 * sec));
    // The live path asks for a clear before capturing; six frames left show that the clear was not
    // carried out on the frozen cine.
    EXPECT_EQ(held().size(), 6u) << "the frozen cine was emptied";
    EXPECT_FALSE(capture->captureInProgress()) << "a recording is left running";
    EXPECT_EQ(capture->remainingCaptureTime(), 0);
    // The start was announced at the tap, so exactly one end has to follow it.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1) << "an exam's end would wait for a recording that never began";
    EXPECT_EQ(inFlight, 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), noMovie), 0);
}

} // namespace
} // namespace qov::model
