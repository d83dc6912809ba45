/*
 * Checks the pacing record by itself, without images or an audio output: its initial state, the
 * delay arithmetic, and one run on a real event loop. That run follows the order the record needs,
 * which is anchor, schedule, timeout, end, and also shows that scheduling without an anchor does
 * nothing.
 */
#include "gui/spectralaudio/SpectralAudioPlayer.h"

#include "core/testsupport/EventLoop.h"

#include <gtest/gtest.h>

#include <limits>

namespace qov {
namespace {

// Nanoseconds in a millisecond, so 5 * ms / 2 is exactly 2.5 ms.
constexpr std::int64_t ms = 1000000;

TEST(SpectralAudioPacing, AFreshRecordHasNoRun) {
    // A null step is accepted, since the timeout handler checks it before calling.
    const SpectralAudio::Pacing pacing(nullptr);
    EXPECT_FALSE(pacing.clock.isValid());
    EXPECT_FALSE(pacing.anchorTime);
    EXPECT_FALSE(pacing.lastPlayedTime);
    EXPECT_EQ(pacing.device, nullptr);
    EXPECT_EQ(pacing.frames, nullptr);
    EXPECT_FALSE(pacing.frozen);
    EXPECT_FALSE(pacing.playing);
    EXPECT_TRUE(pacing.timer.isSingleShot());
    EXPECT_EQ(pacing.timer.timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(pacing.timer.isActive());
    EXPECT_EQ(pacing.timer.parent(), nullptr);
}

TEST(SpectralAudioPacing, DelaysRoundToTheNearestMillisecondTiesToEven) {
    struct Case {
        std::int64_t anchor;
        std::int64_t elapsed;
        std::int64_t next;
        int delay;
    };
    const std::int64_t a = 5000 * ms;
    // In the overdue row the present is a + 10 ms and the frame was due at a + 3 ms, so the delay
    // is 0 and not a wrapped unsigned number.
    const Case cases[] = {
        {a, 0, a + 5 * ms / 2, 2},   // 2.5
        {a, 0, a + 7 * ms / 2, 4},   // 3.5
        {a, 0, a + 24 * ms / 10, 2}, // 2.4
        {a, 0, a + 26 * ms / 10, 3}, // 2.6
        {a, ms, a + 7 * ms / 2, 2},  // 2.5 after 1 ms
        {a, 10 * ms, a + 3 * ms, 0}, // overdue
        {a, 0, a - 1, 0},            // before the anchor
        {0, 0, 1000 * ms, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpectralAudio::Pacing::delayMs(c.anchor, c.elapsed, c.next), c.delay)
            << c.elapsed << " " << c.next - c.anchor;
    }
}

TEST(SpectralAudioPacing, TheTimerRunsTheStepOnThisRecord) {
    int steps = 0;
    SpectralAudio::Pacing* seen = nullptr;
    SpectralAudio::Pacing pacing([&](SpectralAudio::Pacing& record) {
        ++steps;
        seen = &record;
    });
    pacing.scheduleNext(0);
    EXPECT_FALSE(pacing.timer.isActive()); // no run yet

    pacing.anchorAt(7 * ms);
    pacing.anchorAt(9 * ms); // already running: the anchor stays
    EXPECT_EQ(pacing.anchorTime, 7 * ms);
    EXPECT_TRUE(pacing.clock.isValid());
    pacing.scheduleNext(7 * ms); // due: 0 ms
    EXPECT_TRUE(pacing.timer.isActive());
    EXPECT_EQ(pacing.timer.interval(), 0);
    // Even a 0 ms timer fires only from the event loop, so events have to be processed here.
    ASSERT_TRUE(test::processUntil([&] { return steps == 1; }));
    EXPECT_EQ(seen, &pacing);
    EXPECT_FALSE(pacing.timer.isActive());

    pacing.scheduleNext(7 * ms + 60000 * ms);
    // The anchor outlives the timeout, so the wait is 60000 ms less the time since anchorAt(); the
    // bound allows about a second for that.
    EXPECT_GT(pacing.timer.interval(), 59000);
    // Set by hand, because nothing in the record itself sets it, to show that endRun() clears it.
    pacing.lastPlayedTime = 7 * ms;
    pacing.endRun();
    EXPECT_FALSE(pacing.timer.isActive());
    EXPECT_FALSE(pacing.anchorTime);
    EXPECT_FALSE(pacing.lastPlayedTime);
    EXPECT_FALSE(pacing.clock.isValid());
}

} // namespace
} // namespace qov
