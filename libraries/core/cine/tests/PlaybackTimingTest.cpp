/*
 * Checks the time arithmetic of cine playback on small hand-made frame lists: when the next frame
 * is due, how long a loop lasts, which frame belongs to a moment, and which frames a time range
 * keeps. framesAt builds the lists from start times in milliseconds. Moments are computed from a
 * fixed origin, so no test reads the real clock or sleeps.
 */
#include "core/cine/PlaybackTiming.h"

#include "core/cine/tests/CineTestSupport.h"

#include <gtest/gtest.h>

namespace qov::cine {
namespace {

using namespace test;
using std::chrono::microseconds;
using std::chrono::milliseconds;

FrameList framesAt(std::initializer_list<std::uint64_t> startsMs) {
    std::vector<Frame> frames;
    for (const auto start : startsMs) {
        frames.emplace_back(start * ms, start * ms);
    }
    return std::make_shared<const std::vector<Frame>>(std::move(frames));
}

// Any fixed moment other than the clock's epoch will do: code that measured from the epoch instead
// of the loop start would be an hour off and fail.
const PlaybackClock::time_point origin = PlaybackClock::time_point{} + std::chrono::hours(1);

TEST(PlaybackTimingTest, DeadlinesCountFromTheLoopStart) {
    const auto list = framesAt({0, 40, 100});
    // The last gap is 100 - 40 = 60, so the last frame ends at 100 + 60 = 160.
    EXPECT_EQ(loopLength(*list), 160 * ms) << "the last frame stays as long as the one before";
    EXPECT_EQ(nextOffset(list, 0), milliseconds(40));
    EXPECT_EQ(nextOffset(list, 1), milliseconds(100));
    EXPECT_EQ(nextOffset(list, 2), milliseconds(160));
}

TEST(PlaybackTimingTest, OffsetsRoundToTheMicrosecondAndRefuseWhatIsNotThere) {
    const auto list =
        std::make_shared<const std::vector<Frame>>(std::vector<Frame>{{1000, 1000}, {2499, 2499}});
    // Offsets count from the first frame's start: 2499 - 1000 = 1499 rounds to 1, while 2499 taken
    // from zero would round to 2.
    EXPECT_EQ(nextOffset(list, 0), microseconds(1)) << "1499 ns";
    const auto halves =
        std::make_shared<const std::vector<Frame>>(std::vector<Frame>{{0, 0}, {1500, 1500}});
    EXPECT_EQ(nextOffset(halves, 0), microseconds(2)) << "halves go up";
    EXPECT_EQ(nextOffset(nullptr, 0), microseconds(0));
    EXPECT_EQ(nextOffset(list, -1), microseconds(0));
    EXPECT_EQ(nextOffset(list, 2), microseconds(0));
    // A single frame has no gap to borrow a duration from, so its offset is zero.
    EXPECT_EQ(nextOffset(framesAt({5}), 0), microseconds(0));
    EXPECT_EQ(loopLength({}), 0u);
}

TEST(PlaybackTimingTest, PositionFollowsTheClock) {
    struct Case {
        const char* name;
        FrameList list;
        milliseconds now; // after the loop start
        milliseconds loopStart;
        int index;
    };
    // The nearest start wins, and a loop gives way to the next only once its end is passed. {0,
    // 40} loops in 80 ms, so 200 lies 40 into the loop begun at 160. The four-frame list loops in
    // 200 ms; 1000 is exactly the end of the loop begun at 800, which therefore still counts.
    const Case cases[] = {
        {"at the start", framesAt({0, 40}), milliseconds(0), milliseconds(0), 0},
        {"second frame", framesAt({0, 40}), milliseconds(40), milliseconds(0), 1},
        {"exactly at the loop's end shows the last frame", framesAt({0, 40}), milliseconds(80),
         milliseconds(0), 1},
        {"next loop", framesAt({0, 40}), milliseconds(81), milliseconds(80), 0},
        {"third loop, second frame", framesAt({0, 40}), milliseconds(200), milliseconds(160), 1},
        {"four loops skipped, past every start", framesAt({0, 50, 100, 150}), milliseconds(1000),
         milliseconds(800), 3},
        {"halfway goes to the later frame", framesAt({0, 40}), milliseconds(20), milliseconds(0),
         1},
        {"just before halfway stays", framesAt({0, 40}), milliseconds(19), milliseconds(0), 0},
        {"one frame only", framesAt({7}), milliseconds(500), milliseconds(0), 0},
        {"no list", nullptr, milliseconds(500), milliseconds(0), 0},
        {"a loop of no length does not hang", framesAt({9, 9}), milliseconds(500), milliseconds(0),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = position(c.list, origin, origin + c.now);
        EXPECT_EQ(found.index, c.index);
        EXPECT_EQ(found.loopStart - origin, c.loopStart);
    }
}

TEST(PlaybackTimingTest, TheRangeCutKeepsStartsWithinTheBounds) {
    // Copied, because the shared list dies with the temporary pointer at the end of this
    // statement.
    const auto list = *framesAt({0, 40, 100, 160});
    const auto starts = [](const std::vector<Frame>& frames) {
        std::vector<std::uint64_t> result;
        for (const auto& frame : frames) {
            result.push_back(frame.start / ms);
        }
        return result;
    };
    EXPECT_EQ(starts(framesInRange(list, boost::none, boost::none)),
              (std::vector<std::uint64_t>{0, 40, 100, 160}));
    // Both bounds are inclusive: the frames at exactly 40 and 100 stay, while 41 and 99 below each
    // cut one off.
    EXPECT_EQ(starts(framesInRange(list, 40 * ms, 100 * ms)),
              (std::vector<std::uint64_t>{40, 100}));
    EXPECT_EQ(starts(framesInRange(list, 41 * ms, boost::none)),
              (std::vector<std::uint64_t>{100, 160}));
    EXPECT_EQ(starts(framesInRange(list, boost::none, 99 * ms)),
              (std::vector<std::uint64_t>{0, 40}));
    EXPECT_TRUE(framesInRange(list, 150 * ms, 50 * ms).empty()) << "start after end";
}

} // namespace
} // namespace qov::cine
