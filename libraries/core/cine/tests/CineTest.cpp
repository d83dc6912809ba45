/*
 * Drives a whole Cine from the test's thread and checks what its signals, fetches and capture
 * callbacks deliver, and in which order. The usual path is to feed pairs with chosen times, change
 * the state, let `sync` wait for the steps posted so far and compare the collected results with a
 * complete expected list, so an extra or reordered emission fails too. Results that come from the
 * cine thread are read after `sync`, a fetch or a future. The later tests place requests between a
 * change of the frozen flag and its step, from inside the frozen notice or while HeldCineThread
 * blocks the cine thread.
 */
#include "core/cine/Cine.h"

#include "core/cine/CineCapture.h"
#include "core/cine/FrameStore.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/LogRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace qov {
namespace {

using namespace cine::test;
using sequence::DuplexMode;
using Events = std::vector<std::string>;

/// Runs after every step posted before it.
void sync(Cine& cine) {
    std::promise<void> done;
    auto future = done.get_future();
    // The fetch matters only for its place in the queue: its answer comes from the cine thread
    // after the earlier steps, so the images themselves are ignored.
    cine.fetchProcessed([&done](const cine::ImageSet&) { done.set_value(); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Returns the received images of all stored pairs. The request queues behind the steps posted
// before it, so a test can feed images and call this without a `sync` in between.
cine::ImageSet fetchAll(Cine& cine) {
    std::promise<cine::ImageSet> answer;
    auto future = answer.get_future();
    cine.fetchUnprocessed([&answer](const cine::ImageSet& set) { answer.set_value(set); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

/// Every signal of a cine as text, in emission order.
class Recorder {
public:
    // `known` is the map the test expects to see again in the info signals. Without it, a null map
    // is written as "null" and any other as "other".
    explicit Recorder(const Cine& cine, std::shared_ptr<const InfoMap> known = nullptr)
        : known_(std::move(known)) {
        // A null set is written differently from an empty one, because subscribers can tell them
        // apart: a replay that is reset sends null. The slots below copy this lambda, since it is
        // a local of the constructor.
        const auto count = [](const cine::ImageSet& set) {
            return set ? std::to_string(set->size()) : std::string("null");
        };
        cine.connectFrozen([this](bool f) {
            // Written without the mutex: the frozen signal is emitted on the thread that calls
            // `setFrozen`, which is the test's own thread.
            frozenThread = std::this_thread::get_id();
            add("frozen " + std::to_string(f));
        });
        cine.connectFrames([this](int i, const cine::FrameList& list) {
            // A null list is written as 99 so that it cannot pass for the empty list that a
            // frozen, empty cine publishes.
            add("frames " + std::to_string(i) + " " + std::to_string(list ? list->size() : 99));
        });
        cine.connectHasSpectrum([this](bool s) { add("spectrum " + std::to_string(s)); });
        cine.connectPlayback(
            [this](const cine::Playback& p) { add("playback " + std::to_string(p.playing)); });
        cine.connectFrame([this](const cine::Frame& f) {
            // Times are written in whole milliseconds, so a frame at 100 s reads "frame 100000
            // 100000" and a default frame reads "frame 0 0".
            add("frame " + std::to_string(f.start / ms) + " " + std::to_string(f.end / ms));
        });
        cine.connectReplayImages(ContextType::bColor,
                                 [=](const cine::ImageSet& s) { add("replayB " + count(s)); });
        cine.connectReplayImages(ContextType::spectrum,
                                 [=](const cine::ImageSet& s) { add("replayS " + count(s)); });
        cine.connectInfo(ContextType::bColor,
                         [this](const cine::InfoPtr& m) { add("infoB " + name(m)); });
        cine.connectInfo(ContextType::spectrum,
                         [this](const cine::InfoPtr& m) { add("infoS " + name(m)); });
        cine.connectImages(ContextType::bColor,
                           [=](const cine::ImageSet& s) { add("liveB " + count(s)); });
        cine.connectImages(ContextType::spectrum,
                           [=](const cine::ImageSet& s) { add("liveS " + count(s)); });
        cine.connectImages(ContextType::vibro,
                           [=](const cine::ImageSet& s) { add("liveV " + count(s)); });
        cine.connectImages(boost::none,
                           [=](const cine::ImageSet& s) { add("liveAll " + count(s)); });
    }

    // Hands over the events and leaves the list empty, so each expectation covers only what
    // happened since the last call. Events of the cine thread need a `sync` first, or they may
    // still be on their way.
    Events take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(events_, {});
    }
    void add(const std::string& event) {
        // Events arrive from the cine thread and from the test's thread (the frozen notice,
        // post-scan images), so the list is guarded on both sides.
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    std::thread::id frozenThread;

private:
    std::string name(const cine::InfoPtr& map) const {
        // Compares the pointers, not the contents: "map" proves that the very object given to the
        // cine came back.
        return !map ? "null" : map == known_ ? "map" : "other";
    }

    std::shared_ptr<const InfoMap> known_;
    std::mutex mutex_;
    Events events_;
};

// One B stream under key 1. An image that names another key with this map is bad data, which some
// tests use on purpose.
const auto bMap = InfoMap::make({{1, stream(DataType::bPreScan)}});

// Adds one pair per time, with ids counting up from `firstId`. The same image serves as received
// and as processed, so a pair's bytes count once. A test that feeds twice and needs distinct ids
// passes its own `firstId`.
void feedB(Cine& cine, std::initializer_list<std::uint64_t> times, std::uint32_t firstId = 1) {
    std::uint32_t id = firstId;
    for (const auto t : times) {
        const auto shown = image(bMap, 1, id++, t);
        cine.addImage(shown, shown);
    }
}

TEST(CineTest, FreezingAnEmptyCinePublishesAnEmptyList) {
    Cine cine(20, 20);
    Recorder events(cine);
    cine.setFrozen(true);
    // Checked before `sync`: the notice has to come within the call to `setFrozen`, while the
    // frame list follows from the cine thread.
    EXPECT_EQ(events.frozenThread, std::this_thread::get_id()) << "at once, on the caller's thread";
    sync(cine);
    // With no frames there is no current one, hence the index -1 beside a list of size 0.
    EXPECT_EQ(events.take(), (Events{"frozen 1", "frames -1 0", "spectrum 0"}));
    EXPECT_TRUE(cine.isFrozen());
}

TEST(CineTest, LiveInputReachesItsSubscribers) {
    Cine cine(20, 20);
    Recorder events(cine, bMap);
    // The Recorder does not subscribe to these two info signals, so they are added here; the
    // expected order below covers all four.
    cine.connectInfo(boost::none, [&](const cine::InfoPtr&) { events.add("allInfo"); });
    cine.connectInfo(ContextType::vibro, [&](const cine::InfoPtr&) { events.add("vibroInfo"); });

    cine.addInfo(bMap);
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"vibroInfo", "allInfo", "infoB map", "infoS map"}));

    // Post-scan images reach the "all images" subscribers at once and are never stored.
    const auto postScan = InfoMap::make({{3, stream(DataType::bPostScan)}});
    const auto scan = image(postScan, 3, 1, 100 * sec);
    cine.addImage(scan, scan);
    // No `sync` before this check: the emission happens on the caller's thread within `addImage`.
    EXPECT_EQ(events.take(), (Events{"liveAll 1"}));

    feedB(cine, {100 * sec});
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"liveB 1", "frame 100000 100000"}));

    // Strips show the last frame made; vibro sets their own range.
    const auto duplex = InfoMap::make({{5, spectrum(DuplexMode::duplex)}});
    const auto vibro = InfoMap::make({{6, stream(DataType::vibroElastographyImage)}});
    for (const auto& strip : {image(duplex, 5, 1, 101 * sec), image(duplex, 5, 2, 102 * sec)}) {
        cine.addImage(strip, strip);
    }
    const auto elasto = image(vibro, 6, 1, 103 * sec);
    cine.addImage(elasto, elasto);
    sync(cine);
    // The strips' sets grow from 1 to 2, as each live set holds the strips so far. No frame event
    // comes with them: the current frame is still the one at 100 s, and the channel drops a value
    // equal to its last.
    EXPECT_EQ(events.take(), (Events{"liveS 1", "liveS 2", "liveV 1", "frame 103000 103000"}));

    // Pairs that complete nothing reset the frame once, then stay silent.
    const auto bAndColour =
        InfoMap::make({{1, stream(DataType::bPreScan)}, {2, stream(DataType::colorPreScan)}});
    // The map announces a colour stream beside the B stream, but only B images arrive, so no frame
    // becomes complete.
    for (const auto& lone :
         {image(bAndColour, 1, 7, 104 * sec), image(bAndColour, 1, 8, 105 * sec)}) {
        cine.addImage(lone, lone);
    }
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"frame 0 0"}));
    // One B image, two strips, one vibro image and the two lone B images make 6; the post-scan
    // image is not among them.
    EXPECT_EQ(fetchAll(cine)->size(), 6u);
}

TEST(CineTest, BadImageDataIsDroppedWithoutChangingTheStore) {
    Cine cine(20, 20);
    feedB(cine, {100 * sec});
    // Key 9 is missing from the map. The store refuses such a pair before it changes anything, and
    // the error ends in the log on the cine thread instead of reaching the caller.
    const auto lost = image(bMap, 9, 2, 101 * sec);
    EXPECT_NO_THROW(cine.addImage(lost, lost));
    cine.addImage(nullptr, nullptr);
    EXPECT_EQ(fetchAll(cine)->size(), 1u);

    // A stored cine with one image that cannot be loaded keeps the others.
    const auto loaded = [](std::uint32_t key, std::uint64_t time) {
        return LoadedImage(0, taggedLike(key, time), 1, bMap,
                           [](const ImageInfo&, std::uint32_t, std::uint64_t) { return nullptr; });
    };
    Recorder events(cine);
    cine.setFrozen(true);
    cine.load(std::make_shared<const std::vector<LoadedImage>>(
        std::vector<LoadedImage>{loaded(1, 1 * sec), loaded(9, 2 * sec), loaded(1, 3 * sec)}));
    sync(cine);
    // The freeze lists the one live frame (index 0 of 1). The load then resets the shown frame and
    // lists the two images that could be loaded, with the index on the last: 1 of 2.
    EXPECT_EQ(events.take(), (Events{"frozen 1", "frames 0 1", "spectrum 0", "frame 0 0",
                                     "frames 1 2", "spectrum 0"}));
    EXPECT_EQ(fetchAll(cine)->size(), 2u);
}

TEST(CineTest, ContextsOutsideTheTableAreRefused) {
    Cine cine(20, 20);
    // One past the last context in use, forced by a cast. Both connect calls have to refuse it
    // with the number in the text, not index past their signals.
    const auto bad = static_cast<ContextType>(3);
    EXPECT_EQ(test::errorOf([&] { cine.connectImages(bad, [](const cine::ImageSet&) {}); }),
              "Unrecognized ContextType: 3");
    EXPECT_EQ(test::errorOf([&] { cine.connectInfo(bad, [](const cine::InfoPtr&) {}); }),
              "Unrecognized ContextType: 3");
    // Vibro is a valid context for replay as well, so this call has to give a live connection and
    // not the error above.
    const IReplayFrames& replay = cine;
    EXPECT_TRUE(replay.connectImages(ContextType::vibro, [](const cine::ImageSet&) {}).connected());
}

TEST(CineTest, ClearAndLoadFollowTheFrozenState) {
    Cine cine(20, 20);
    Recorder events(cine, bMap);
    cine.addInfo(bMap);
    feedB(cine, {100 * sec, 101 * sec});
    sync(cine);
    events.take();

    cine.clear();
    sync(cine);
    // The info signals repeat the last map after a clear, so subscribers keep a valid description
    // although the images are gone.
    EXPECT_EQ(events.take(), (Events{"frame 0 0", "infoB map", "infoS map"}))
        << "no frame list while live";
    EXPECT_EQ(fetchAll(cine)->size(), 0u);

    const auto loaded =
        std::make_shared<const std::vector<LoadedImage>>(std::vector<LoadedImage>{});
    cine.load(loaded);
    sync(cine);
    EXPECT_TRUE(events.take().empty()) << "load while live does nothing";

    cine.setFrozen(true);
    cine.clear();
    sync(cine);
    // The empty list is published twice, once by the freeze and once by the clear while frozen.
    // There is no "frame 0 0", because the clear while live had already reset the frame.
    EXPECT_EQ(events.take(), (Events{"frozen 1", "frames -1 0", "spectrum 0", "infoB map",
                                     "infoS map", "frames -1 0", "spectrum 0"}));

    // Frozen input is dropped; unfreezing empties the store.
    feedB(cine, {102 * sec});
    cine.setFrozen(false);
    sync(cine);
    // No "liveB" appears, so the image fed while frozen was dropped, not kept back until the
    // unfreeze. The frame list is not published either, as the cine is live again.
    EXPECT_EQ(events.take(), (Events{"frozen 0", "infoB map", "infoS map"}));
    EXPECT_EQ(fetchAll(cine)->size(), 0u);
}

TEST(CineTest, AFrameThatPassesAsTheCineUnfreezesIsNeitherShownNorKept) {
    Cine cine(20, 20);
    feedB(cine, {100 * sec, 101 * sec});
    cine.setFrozen(true);
    // Puts a replay frame on show, so that the unfreeze has something to reset: the "replayB null"
    // and "frame 0 0" expected below.
    cine.scroll(101 * sec);
    sync(cine);
    // The driver's thread hands a frame over between the unfreeze and the emptying it posts.
    const auto late = image(bMap, 1, 9, 102 * sec);
    // The notice runs inside `setFrozen(false)`, when the flag already says live but the step that
    // empties the store is not yet posted. The image therefore passes the flag and its step runs
    // first; only the state applied on the cine thread can still refuse it.
    const boost::signals2::scoped_connection racing = cine.connectFrozen([&](bool frozen) {
        if (!frozen) {
            cine.addImage(late, late);
        }
    });
    Recorder events(cine);
    cine.setFrozen(false);
    sync(cine);
    // Shown live, then emptied, it would leave the view blank until the next frame.
    EXPECT_EQ(events.take(),
              (Events{"frozen 0", "replayB null", "frame 0 0", "infoB null", "infoS null"}));
    EXPECT_EQ(fetchAll(cine)->size(), 0u);
    // The next image after the unfreeze is shown and kept as usual, so the refusal lasts no longer
    // than the change itself.
    feedB(cine, {103 * sec});
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"liveB 1", "frame 103000 103000"}));
    EXPECT_EQ(fetchAll(cine)->size(), 1u);
}

// Both strips use the same stream key and differ only in their duplex mode: the mono one with id 1
// is refused and the other, with id 2, is stored.
TEST(CineTest, MonoSpectrumCanBeRefused) {
    Cine cine(20, 20);
    cine.setAcceptMonoSpectrum(false);
    const auto mono = InfoMap::make({{5, spectrum(DuplexMode::mono)}});
    const auto bimage = InfoMap::make({{5, spectrum(DuplexMode::bimage)}});
    for (const auto& strip : {image(mono, 5, 1, 100 * sec), image(bimage, 5, 2, 101 * sec)}) {
        cine.addImage(strip, strip);
    }
    const auto stored = fetchAll(cine);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().hardwareId(), 2u);
}

/// A frozen cine holding B frames at 100, 110 and 120 s: far apart, so that no playback
/// timer fires while a test runs.
class FrozenCineTest : public ::testing::Test {
protected:
    void SetUp() override {
        cine.addInfo(bMap);
        feedB(cine, {100 * sec, 110 * sec, 120 * sec});
        cine.setFrozen(true);
        sync(cine);
        // Drops the events of the set-up, so each test starts with an empty list.
        events.take();
    }
    Cine cine{30, 30};
    Recorder events{cine, bMap};
};

TEST_F(FrozenCineTest, ScrollingShowsAFrameAndRepeatsOnlyTheInfos) {
    cine.scroll(110 * sec);
    cine.scroll(110 * sec);
    sync(cine);
    // The second scroll builds an equal image set and an equal frame, which the value channels
    // hold back. The infos are plain signals and come again. The spectrum info is null because the
    // frame has no spectrum image.
    EXPECT_EQ(events.take(), (Events{"infoB map", "infoS null", "replayB 1", "frame 110000 110000",
                                     "infoB map", "infoS null"}));
    // These frames start and end at the same instant, so one nanosecond later no frame covers the
    // time and the replay is reset.
    cine.scroll(110 * sec + 1);
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"infoB null", "infoS null", "replayB null", "frame 0 0"}));
}

TEST_F(FrozenCineTest, PlaybackStartsOnlyWithTwoFramesInRange) {
    struct Case {
        const char* name;
        bool play;
        boost::optional<std::uint64_t> start, end;
    };
    // None of these may emit anything, not even "playback 0", since no playback runs. The last one
    // covers 105 to 115 s, which holds just the frame at 110 s, and a loop needs two.
    const Case idle[] = {
        {"stop while idle", false, boost::none, boost::none},
        {"start after end", true, 120 * sec, 100 * sec},
        {"one frame in range", true, 105 * sec, 115 * sec},
    };
    for (const auto& c : idle) {
        cine.playback(c.play, c.start, c.end);
        sync(cine);
        EXPECT_TRUE(events.take().empty()) << c.name;
    }

    cine.playback(true, 100 * sec, boost::none);
    sync(cine);
    EXPECT_EQ(events.take(), (Events{"playback 1", "infoB map", "infoS null", "replayB 1",
                                     "frame 100000 100000"}));
    cine.playback(true, boost::none, boost::none);
    sync(cine);
    // Starting again stops the running playback first. Its first frame at 100 s is already on
    // show, so the image set and the frame are not repeated, only the infos.
    EXPECT_EQ(events.take(), (Events{"playback 0", "playback 1", "infoB map", "infoS null"}));

    // Unfreezing stops the playback before the replay is reset.
    cine.setFrozen(false);
    sync(cine);
    // The order matters to a view: the playback ends first, so no timer can show another frame
    // after the reset. The infos then return to the last live map instead of the replayed frame's.
    EXPECT_EQ(events.take(), (Events{"frozen 0", "playback 0", "replayB null", "frame 0 0",
                                     "infoB map", "infoS map"}));
    EXPECT_EQ(fetchAll(cine)->size(), 0u);
}

TEST_F(FrozenCineTest, PlaybackWhileLiveOnlyStops) {
    cine.setFrozen(false);
    sync(cine);
    events.take();
    // The cine is live and no playback runs, so there is nothing to start and nothing to stop.
    cine.playback(true, boost::none, boost::none);
    sync(cine);
    EXPECT_TRUE(events.take().empty());
}

TEST(CinePlaybackTest, APlaybackAdvancesThroughItsFrames) {
    // Frames 1 ms apart: the loop shows the second frame soon after the first.
    Cine cine(30, 30);
    feedB(cine, {100 * sec, 100 * sec + 1 * ms});
    cine.setFrozen(true);
    sync(cine);
    std::promise<void> second;
    auto shown = second.get_future();
    // The loop runs on and shows the second frame again every 2 ms (the 1 ms span plus the last
    // interval once more). A promise may be set only once; a second `set_value` would throw.
    std::once_flag once;
    cine.connectFrame([&](const cine::Frame& frame) {
        if (frame.start == 100 * sec + 1 * ms) {
            std::call_once(once, [&] { second.set_value(); });
        }
    });
    cine.playback(true, boost::none, boost::none);
    EXPECT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Destroying the cine while the timer runs must neither hang nor crash.
}

TEST(CineCaptureTest, AProspectiveCaptureCountsDownAndDeliversEverything) {
    Cine cine(20, 20);
    Recorder events(cine);
    CineCapture capture(cine);
    capture.captureProspectiveCine(
        false,
        [&](const cine::ImageSet& set) { events.add("done " + std::to_string(set->size())); },
        [&](int seconds) { events.add("countdown " + std::to_string(seconds)); });
    // The first pair reports the full 20. At 104.4 s the rest is 15.6, rounded to 16; at 104.6 s
    // it is 15.4, rounded to 15. At 120 s the 20 s are held, which completes the capture with 4
    // images.
    feedB(cine, {100 * sec, 104400 * ms, 104600 * ms, 120 * sec, 121 * sec});
    sync(cine);
    const Events expected{"countdown 20", "countdown 16", "countdown 15", "done 4", "countdown 0"};
    Events captureEvents;
    // The Recorder also holds the live images and frames of the same feed. Only the capture's own
    // events are kept, in their order.
    for (auto& event : events.take()) {
        if (event.rfind("countdown", 0) == 0 || event.rfind("done", 0) == 0) {
            captureEvents.push_back(event);
        }
    }
    EXPECT_EQ(captureEvents, expected) << "the delivery may exceed the length by the newest pair";
    // The pair at 121 s sets the limit to 101 s, which drops the one at 100 s and leaves 104.4,
    // 104.6, 120 and 121 s.
    EXPECT_EQ(fetchAll(cine)->size(), 4u) << "trimmed as usual afterwards";
}

TEST(CineCaptureTest, AContinuousCaptureWaitsForTheFreeze) {
    Cine cine(20, 20);
    Events calls;
    cine.captureProspectiveCine(
        true,
        [&](const cine::ImageSet& set) { calls.push_back("done " + std::to_string(set->size())); },
        [&](int seconds) { calls.push_back("countdown " + std::to_string(seconds)); });
    feedB(cine, {100 * sec, 125 * sec, 126 * sec});
    sync(cine);
    // More than 20 s have passed, yet a continuous capture neither counts down nor completes by
    // its length.
    EXPECT_TRUE(calls.empty());
    cine.setFrozen(true);
    sync(cine);
    // The store is trimmed to 20 s while the capture runs: the pair at 125 s drops the one at 100
    // s, so two are left to deliver.
    EXPECT_EQ(calls, (Events{"done 2", "countdown 0"}));
}

TEST(CineCaptureTest, AReplacedOrDestroyedCaptureIsNeverCalled) {
    // Declared outside the block, so that it outlives the cine: a callback made during the
    // destruction would still be recorded and fail the test.
    Events calls;
    const auto record = [&](const char* name) {
        return [&calls, name](const cine::ImageSet&) { calls.push_back(name); };
    };
    const auto ignore = [](int) {};
    {
        Cine cine(20, 20);
        cine.captureProspectiveCine(false, record("first"), ignore);
        // Replaces the first request, whose callback is dropped without an answer. The first
        // finish then delivers the second, and the next finish finds nothing pending.
        cine.captureProspectiveCine(false, record("second"), ignore);
        cine.finishProspectiveCine();
        cine.finishProspectiveCine();
        // Still pending when the cine is destroyed, so its callback must not run.
        cine.captureProspectiveCine(true, record("third"), ignore);
        sync(cine);
    }
    EXPECT_EQ(calls, (Events{"second"}));
}

TEST(CineCaptureTest, AByteBudgetCaptureCompletesAtTheNextPair) {
    // The explicit type selects the constructor with a byte budget. No prospective length is set,
    // so the capture has no seconds to wait for.
    Cine cine(std::uint64_t{1000});
    Events calls;
    feedB(cine, {100 * sec});
    cine.captureProspectiveCine(
        false,
        [&](const cine::ImageSet& set) { calls.push_back("done " + std::to_string(set->size())); },
        [&](int seconds) { calls.push_back("countdown " + std::to_string(seconds)); });
    sync(cine);
    EXPECT_TRUE(calls.empty()) << "nothing before the next stored pair";
    feedB(cine, {101 * sec}, 2);
    sync(cine);
    // The delivery holds both pairs, also the one stored before the capture was asked, and no
    // countdown precedes the final 0.
    EXPECT_EQ(calls, (Events{"done 2", "countdown 0"}));
}

TEST(CineCaptureTest, FetchesAnswerNonNullSets) {
    Cine cine(20, 20);
    feedB(cine, {100 * sec, 101 * sec, 102 * sec});
    std::vector<cine::ImageSet> answers;
    const auto keep = [&](const cine::ImageSet& set) { answers.push_back(set); };
    cine.fetchUnprocessed(keep, 101 * sec, 102 * sec);
    cine.fetchUnprocessed(keep, 102 * sec, 101 * sec);
    // The middle entry matches no stored pair and is skipped. The answer follows the order of the
    // request and not of time, so id 3 comes before id 1.
    cine.fetchUnprocessed(std::vector<ImageMatch>{{3, 102 * sec}, {9, 100 * sec}, {1, 100 * sec}},
                          keep);
    cine.fetchProcessed(keep);
    sync(cine);
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer);
    }
    EXPECT_EQ(answers[0]->size(), 2u);
    EXPECT_TRUE(answers[1]->empty()) << "start after end";
    ASSERT_EQ(answers[2]->size(), 2u);
    EXPECT_EQ(answers[2]->front().hardwareId(), 3u);
    EXPECT_EQ(answers[3]->size(), 3u);
}

/// One B frame a second from 100 s, ids from `first`; each image holds 10 bytes.
void feedSeconds(Cine& cine, std::uint32_t first, std::uint32_t count) {
    // Image i lies at 100 + i seconds, so calls with successive ranges join without a gap. The 10
    // bytes per pair let a test state a byte budget as a number of pairs.
    for (std::uint32_t i = first; i < first + count; ++i) {
        const auto shown = image(bMap, 1, i, 100 * sec + i * sec, 10);
        cine.addImage(shown, shown);
    }
}

/// What a capture answered, on the cine thread; read after `sync`.
struct CaptureAnswers {
    // Both callbacks write through `this`, so the object has to stay in place until the capture
    // has ended.
    ICaptureFrames::ImagesCallback done() {
        return [this](const cine::ImageSet& set) { delivered.push_back(set); };
    }
    ICaptureFrames::CountdownCallback countdown() {
        return [this](int seconds) { counted.push_back(seconds); };
    }

    std::vector<cine::ImageSet> delivered;
    std::vector<int> counted;
};

std::vector<int> countingDown(int from, int to) {
    std::vector<int> seconds;
    for (int s = from; s >= to; --s) {
        seconds.push_back(s);
    }
    // The closing 0 is reported after the delivery, whatever was left: countingDown(20, 18) is 20,
    // 19, 18, 0.
    seconds.push_back(0);
    return seconds;
}

TEST(CineCaptureTest, AProspectiveLengthBeyondTheRetainedOneIsReachedOrCutByTheBudget) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Cine>()> make;
        std::uint64_t first, last; // seconds of the delivered frames
        std::vector<int> counted;
        std::size_t keptAfter; // pairs the cine holds at the end
        // Whether the budget ended the capture before its length was reached; a warning has to be
        // logged in just that case.
        bool cut;
    };
    // In the first case the capture keeps more than the usual 20 s: 100 to 130 s are 31 frames,
    // and after the last at 140 s the store holds 121 to 140 s. In the second, 260 bytes hold 26
    // pairs. The 27th, at 126 s, still reports 30 - 26 = 4, then the capture ends with the newest
    // 26, from 101 s on.
    const std::vector<Case> cases{
        {"20 s retained", [] { return std::make_unique<Cine>(20, 30); }, 100, 130,
         countingDown(30, 1), 20, false},
        {"a budget of 26 pairs",
         [] {
             auto cine = std::make_unique<Cine>(std::uint64_t{260});
             cine->setProspectiveSeconds(30);
             return cine;
         },
         101, 126, countingDown(30, 4), 26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecords warnings(log::Level::warn);
        const auto cine = c.make();
        CaptureAnswers answers;
        cine->captureProspectiveCine(false, answers.done(), answers.countdown());
        // Feeds 100 to 140 s, well past the end of both captures, so a second delivery or a wrong
        // length afterwards would show.
        feedSeconds(*cine, 0, 41);
        sync(*cine);
        ASSERT_EQ(answers.delivered.size(), 1u) << "the capture ends, once";
        const cine::ImageSet& set = answers.delivered.front();
        ASSERT_FALSE(set->empty());
        EXPECT_EQ(set->front().time(), c.first * sec);
        EXPECT_EQ(set->back().time(), c.last * sec);
        EXPECT_EQ(set->size(), c.last - c.first + 1);
        EXPECT_EQ(answers.counted, c.counted);
        EXPECT_EQ(fetchAll(*cine)->size(), c.keptAfter) << "the usual length once it ended";
        const auto texts = warnings.texts();
        // Looks for the phrase and not for just any warning, so an unrelated message does not
        // count as the cut.
        const bool logged = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("byte budget") != std::string::npos;
        });
        EXPECT_EQ(logged, c.cut);
    }
}

TEST(CineCaptureTest, ClearingEndsAPendingCaptureWithTheFramesBeforeIt) {
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "waiting");
        Cine cine(20, 20);
        CaptureAnswers answers;
        cine.captureProspectiveCine(continuous, answers.done(), answers.countdown());
        feedSeconds(cine, 0, 3);
        cine.clear();
        // These 30 frames span more than the 20 s of the capture. Had the clear left a waiting
        // capture pending, they would complete it and cause a second delivery.
        feedSeconds(cine, 3, 30);
        sync(cine);
        ASSERT_EQ(answers.delivered.size(), 1u);
        const cine::ImageSet& set = answers.delivered.front();
        ASSERT_EQ(set->size(), 3u);
        EXPECT_EQ(set->back().time(), 102 * sec);
        // The waiting capture has counted 20, 19 and 18 for its three frames before the clear ends
        // it; the continuous one reports only the final 0.
        EXPECT_EQ(answers.counted, continuous ? std::vector<int>{0} : countingDown(20, 18));
    }
}

} // namespace
} // namespace qov

namespace qov {
namespace {

using namespace cine::test;

/// Keeps the cine's thread busy from construction until `release`, so that what is asked
/// meanwhile waits for it in the order asked.
class HeldCineThread {
public:
    explicit HeldCineThread(Cine& cine) {
        // A local captured by reference is enough, because the constructor does not return before
        // the cine thread has set it.
        std::promise<void> blocked;
        cine.fetchProcessed(
            [&blocked, released = release_.get_future().share()](const cine::ImageSet&) {
                blocked.set_value();
                released.wait();
            });
        // Returns once the cine thread is inside the blocking step. Without this wait, a request
        // made right after the construction could meet an idle thread.
        blocked.get_future().wait();
    }
    // To be called once. If the object is destroyed without it, the promise is abandoned, which
    // also ends the wait on the cine thread.
    void release() { release_.set_value(); }

private:
    std::promise<void> release_;
};

TEST(CineBudgetTest, AByteBudgetTrimsUntilSecondsAreSet) {
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    Cine cine(std::uint64_t{1000});
    for (std::uint32_t i = 0; i < 30; ++i) {
        const auto shown = image(map, 1, i, 100 * sec + i * sec, 10);
        cine.addImage(shown, shown);
    }
    // 30 pairs of 10 bytes are 300 of the 1000 allowed, so nothing is trimmed and no default
    // length in seconds applies.
    EXPECT_EQ(fetchAll(cine)->size(), 30u) << "30 s within the byte budget";
    for (std::uint32_t i = 30; i < 110; ++i) {
        const auto shown = image(map, 1, i, 100 * sec + i * sec, 10);
        cine.addImage(shown, shown);
    }
    // 110 pairs would be 1100 bytes, so the oldest 10 are gone.
    EXPECT_EQ(fetchAll(cine)->size(), 100u) << "trimmed to 1000 bytes";

    cine.setRetrospectiveSeconds(5);
    const auto next = image(map, 1, 200, 210 * sec, 10);
    cine.addImage(next, next);
    const auto kept = fetchAll(cine);
    // The newest time less 5 s is 205 s, and the pair at exactly that time is dropped too, which
    // leaves 206 to 210 s.
    ASSERT_EQ(kept->size(), 5u) << "by seconds from now on: 206 to 210 s";
    EXPECT_EQ(kept->front().time(), 206 * sec);
}

/// A capture's request made in the instant between a freeze's flag and its step on the cine
/// thread (from the frozen notice, which comes in that instant), and one made after it.
TEST(CineCaptureTest, ARequestOvertakingAFreezesStepIsAnsweredBehindItAndKeepsTheFrames) {
    struct Case {
        const char* name;
        std::function<void(Cine&, std::vector<std::string>&)> ask;
    };
    const auto answer = [](std::vector<std::string>& order) {
        return [&order](const cine::StorePtr& store) {
            order.push_back("answer " + std::to_string(store ? store->size() : 99u));
        };
    };
    const std::vector<Case> cases{
        {"a copy",
         [answer](Cine& cine, std::vector<std::string>& order) { cine.copyFrames(answer(order)); }},
        {"a recording's start",
         [answer](Cine& cine, std::vector<std::string>& order) {
             // On a frozen cine this request hands over the frames instead of starting a
             // recording, so "recorded" must not appear in the order.
             cine.clearAndCapture(
                 false, [&order](const cine::ImageSet&) { order.emplace_back("recorded"); },
                 [](int) {}, answer(order));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cine cine(20, 20);
        std::vector<std::string> order;
        cine.connectFrames([&order](int, const cine::FrameList& list) {
            order.push_back("frames " + std::to_string(list->size()));
        });
        feedSeconds(cine, 0, 6);
        boost::signals2::scoped_connection inTheInstant = cine.connectFrozen([&](bool frozen) {
            if (frozen) {
                // The flag is set here but the freeze's step has not run, so the request could
                // overtake it. It has to wait, or it would answer before "frames 6".
                c.ask(cine, order);
            }
        });
        cine.setFrozen(true);
        inTheInstant.disconnect();
        // The second request comes after `setFrozen` has returned, so it follows the freeze's
        // step, and it must not pass the first one, which may still be waiting.
        c.ask(cine, order);
        // What comes after the requests changes nothing they answer.
        cine.setFrozen(false);
        cine.clear();
        feedSeconds(cine, 10, 2);
        sync(cine);
        // "frames 6" appears once, as no list is published while the cine is live again.
        EXPECT_EQ(order, (std::vector<std::string>{"frames 6", "answer 6", "answer 6"}))
            << "answered before the freeze published its frames, or after a clear";
    }
}

/// A live tap's step that the cine thread reaches only after a freeze and an unfreeze were
/// flagged (the scanner's button and a shake at once): it found the cine frozen.
TEST(CineCaptureTest, ARecordingsStepBehindAFlaggedFreezeAndUnfreezeTakesTheFrozenFrames) {
    Cine cine(20, 20);
    feedSeconds(cine, 0, 6);
    // Holds the cine thread, so that the request's step runs only after both flag changes below
    // have been made.
    HeldCineThread held(cine);
    std::vector<std::string> order;
    cine.clearAndCapture(
        false, [&order](const cine::ImageSet&) { order.emplace_back("recorded"); }, [](int) {},
        [&order](const cine::StorePtr& store) {
            order.push_back("frozen clip of " + std::to_string(store->size()));
        });
    cine.setFrozen(true);
    // The flag reads live again when the request's step starts, so the step cannot go by the flag
    // alone. It waits for the freeze to be applied and takes the 6 frames before the unfreeze
    // empties the store.
    cine.setFrozen(false);
    held.release();
    sync(cine);
    EXPECT_EQ(order, std::vector<std::string>{"frozen clip of 6"});
}

/// A live tap's step waits for a change of the frozen flag it saw; what is asked after the tap,
/// in that instant, keeps its place behind it: a clear does not empty what a freeze shows
/// before the tap takes it, and the tap that ends the recording ends the one the first began.
TEST(CineCaptureTest, WhatIsAskedAfterAWaitingTapIsDoneAfterIt) {
    struct Case {
        const char* name;
        bool freeze;
        std::function<void(Cine&)> after;
        std::vector<std::string> expected;
    };
    // In the first case the clear must not run ahead of the waiting request, or the clip would be
    // empty. In the second the recording begins on the store that the unfreeze has emptied, and
    // the finish asked after it ends it with 0 images; run too early, it would find no recording
    // to end.
    const std::vector<Case> cases{
        {"a clear after a tap at a freeze",
         true,
         [](Cine& cine) { cine.clear(); },
         {"frozen clip of 6"}},
        {"the recording ended at an unfreeze",
         false,
         [](Cine& cine) { cine.finishProspectiveCine(); },
         {"recorded 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cine cine(20, 20);
        feedSeconds(cine, 0, 6);
        // Starts from the opposite state, so that the later `setFrozen(c.freeze)` is a real
        // change. The notice is connected after this, so this freeze does not trigger the
        // requests.
        if (!c.freeze) {
            cine.setFrozen(true);
        }
        std::vector<std::string> order;
        boost::signals2::scoped_connection inTheInstant = cine.connectFrozen([&](bool frozen) {
            if (frozen != c.freeze) {
                return;
            }
            // Continuous, so that no length can end the recording: only the finish asked behind it
            // can.
            cine.clearAndCapture(
                true,
                [&order](const cine::ImageSet& set) {
                    order.push_back("recorded " + std::to_string(set->size()));
                },
                [](int) {},
                [&order](const cine::StorePtr& store) {
                    order.push_back("frozen clip of " + std::to_string(store->size()));
                });
            // Asked inside the same notice, directly behind the request, while that one still has
            // to wait for the change to be applied.
            c.after(cine);
        });
        cine.setFrozen(c.freeze);
        inTheInstant.disconnect();
        sync(cine);
        EXPECT_EQ(order, c.expected);
    }
}

/// Each copy and clear-and-capture's account, given on the cine thread as its step acts, says
/// what the step found (frozen here, or a freeze flagged, a recording running, the frames held)
/// and what it left: the state no fetch beside the request can read.
TEST(CineCaptureTest, EachRequestsAccountSaysWhatItsStepFoundAndLeft) {
    struct Case {
        const char* name;
        std::function<void(Cine&)> ask;
        std::string expected;
    };
    const auto record = [](Cine& cine) {
        cine.clearAndCapture(
            true, [](const cine::ImageSet&) {}, [](int) {}, [](const cine::StorePtr&) {});
    };
    // "held" is counted before the step acts and "left" after it, so starting a recording on a
    // live cine reads held 6, left 0, while a frozen cine keeps its 6. In the third case the
    // second request sees the recording begun by the first and the two frames fed since.
    const std::vector<Case> cases{
        {"a live tap's step", record, "1 clear, live, held 6, left 0"},
        {"a copy of a frozen cine",
         [](Cine& cine) {
             cine.setFrozen(true);
             cine.copyFrames([](const cine::StorePtr&) {});
         },
         "1 copy, frozen, held 6, left 6"},
        {"a copy while recording",
         [record](Cine& cine) {
             record(cine);
             feedSeconds(cine, 10, 2);
             cine.copyFrames([](const cine::StorePtr&) {});
         },
         "1 clear, live, held 6, left 0; 2 copy, live, recording, held 2, left 2"},
        {"a live tap's step behind a freeze flagged while the cine's thread was busy",
         [record](Cine& cine) {
             HeldCineThread held(cine);
             record(cine);
             // The request was asked while live, but its step runs after this flag is set. The
             // account keeps what the step found when it decided: a freeze flagged and not yet
             // applied, although it acts only once the freeze is in place.
             cine.setFrozen(true);
             held.release();
             sync(cine);
         },
         "1 clear, a freeze flagged, held 6, left 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cine cine(20, 20);
        // The observer runs on the cine thread while the list belongs to the test's thread.
        std::mutex mutex;
        std::vector<std::string> accounts;
        boost::signals2::scoped_connection watching =
            cine.stepSignal().connect([&](const cine::StepAccount& account) {
                const std::lock_guard<std::mutex> lock(mutex);
                accounts.push_back(std::to_string(account.request) +
                                   (account.copy ? " copy, " : " clear, ") +
                                   (account.frozen          ? "frozen"
                                    : account.freezeFlagged ? "a freeze flagged"
                                                            : "live") +
                                   (account.recording ? ", recording" : "") + ", held " +
                                   std::to_string(account.held.size()) + ", left " +
                                   std::to_string(account.left.size()));
            });
        feedSeconds(cine, 0, 6);
        c.ask(cine);
        sync(cine);
        const std::lock_guard<std::mutex> lock(mutex);
        std::string seen;
        for (const std::string& account : accounts) {
            seen += (seen.empty() ? "" : "; ") + account;
        }
        EXPECT_EQ(seen, c.expected);
        // Every counted request gave exactly one account. Feeding, `sync` and the fetch that holds
        // the thread are not capture requests and do not count.
        EXPECT_EQ(cine.requestsAsked(), accounts.size());
    }
}

} // namespace
} // namespace qov
