#include "gui/file/CineTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace qov::file {
namespace {

std::vector<std::size_t> framesOf(const std::vector<std::uint64_t>& stamps) {
    std::vector<std::size_t> frames;
    sampleFrames(stamps, cineTiming(stamps), [&frames](std::size_t i) {
        frames.push_back(i);
        return true;
    });
    return frames;
}

TEST(CineTiming, PeriodRateAndFrames) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> stamps;
        std::uint64_t period;
        unsigned rate;
        std::vector<std::size_t> frames;
    };
    const std::vector<Case> cases{
        {"30 per second", {0, 33333333, 66666666}, 33333333, 30, {0, 1, 2}},
        {"faster than 60", {0, 5000000, 60000000}, 16666666, 60, {0, 1, 2, 2, 2}},
        // The shortest gap sets the period; a longer gap repeats the image before it.
        {"uneven", {0, 100000000, 400000000}, 100000000, 10, {0, 1, 1, 2, 2}},
        // More than a second apart: one frame per second, the file plays in real time.
        {"seconds apart", {0, 3000000000}, 1000000000, 1, {0, 0, 1, 1}},
        {"equal stamps", {0, 0, 0}, 16666666, 60, {0}},
        // A gap that runs backwards wraps to a huge unsigned value and is never chosen; the
        // first image stamped at or after a frame time is the first in image order.
        {"backwards", {50000000, 0, 25000000}, 25000000, 40, {0, 0}},
    };
    for (const Case& c : cases) {
        const CineTiming t = cineTiming(c.stamps);
        EXPECT_EQ(t.period, c.period) << c.name;
        EXPECT_EQ(t.rate, c.rate) << c.name;
        EXPECT_EQ(framesOf(c.stamps), c.frames) << c.name;
    }
}

TEST(CineTiming, FramesFollowTheRateTheFilePlaysAt) {
    // Images 30 ms apart for 2.97 s play at 33 frames per second: frames every 1/33 s, 99 of
    // them, so that the file lasts as long as the capture (every 30 ms would give 100 frames,
    // 3.03 s at that rate).
    std::vector<std::uint64_t> stamps;
    for (std::uint64_t i = 0; i < 100; ++i) {
        stamps.push_back(i * 30000000);
    }
    EXPECT_EQ(cineTiming(stamps).rate, 33u);
    const std::vector<std::size_t> frames = framesOf(stamps);
    ASSERT_EQ(frames.size(), 99u);
    EXPECT_EQ(frames[1], 1u);
    EXPECT_EQ(frames[50], 51u); // 1.5152 s: nearer to image 51 (1.53 s) than 50 (1.50 s)
    EXPECT_EQ(frames.back(), 99u);
}

TEST(CineTiming, SamplingStopsWhenAsked) {
    const std::vector<std::uint64_t> stamps{0, 1000000000000};
    std::size_t calls = 0;
    sampleFrames(stamps, cineTiming(stamps), [&calls](std::size_t) { return ++calls < 3; });
    EXPECT_EQ(calls, 3u);
    sampleFrames({}, CineTiming{}, [](std::size_t) -> bool { throw std::logic_error("called"); });
}

TEST(CineTiming, FrameDurationsInMilliseconds) {
    const auto image = [](std::uint64_t stamp) {
        return process::CaptureImage(nullptr, {}, {}, {}, {}, stamp, {}, {}, {}, {}, false);
    };
    EXPECT_TRUE(frameDurations({}).isEmpty());
    EXPECT_TRUE(frameDurations({image(5)}).isEmpty());
    EXPECT_EQ(frameDurations({image(0), image(33333333), image(33333334), image(1000)}),
              (QStringList{"33.333333", "0.000001", "-33.332334"}));
}

} // namespace
} // namespace qov::file
