/*
 * Tests the audio resampler in two ways: against a slow reference that evaluates the interpolation
 * formula directly, and against results known in advance, such as frame counts, constant levels
 * and a pure tone. Inputs are interleaved stereo, so a vector of 2000 samples is 1000 frames.
 * Other tests cover rates that must leave the input unchanged and an incomplete last frame. The
 * last one goes through Image, where the rate comes from the stream that the tag names.
 */
#include "core/processing/AudioResampling.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::process {
namespace {

constexpr double pi = 3.14159265358979323846;

// Left carries a sine and right a cosine, so mixed-up channels would show. The amplitude must stay
// within 16 bits, as nothing is clamped here.
std::vector<std::int16_t> stereoSine(std::size_t frames, double frequency, double rate,
                                     double amplitude) {
    std::vector<std::int16_t> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * pi * frequency * t)));
        samples[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(amplitude * std::cos(2 * pi * frequency * t)));
    }
    return samples;
}

/// The interpolation written out tap by tap, as a reference for the fast form.
std::vector<std::int16_t> referenceResample(const std::vector<std::int16_t>& in, double from,
                                            double to) {
    const auto frames = static_cast<std::int64_t>(in.size() / 2);
    // Plain rounding up from one half is enough for positive rates; there is no check of the rates
    // or the count, so callers must pass usable ones.
    const auto count =
        static_cast<std::int64_t>(std::trunc(static_cast<double>(frames) * to / from + 0.5));
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(count), 0);
    for (std::int64_t i = 0; i < count; ++i) {
        const double p =
            static_cast<double>(frames) * static_cast<double>(i) / static_cast<double>(count);
        double sum = 0, left = 0, right = 0;
        for (int k = -10; k <= 9; ++k) {
            const std::int64_t h = static_cast<std::int64_t>(std::floor(p)) + k;
            if (h < 0 || h >= frames) {
                continue;
            }
            const double x = static_cast<double>(h) - p;
            // Window and kernel call cos and sin afresh for each tap, with no angle sums or
            // tables, so an error in those shortcuts cannot hide here.
            const double w = 0.5 - 0.5 * std::cos(2 * pi * (x / 20 + 0.5));
            // At x = 0 the quotient would be 0 / 0; its limit is 1.
            const double s = pi * x == 0 ? 1 : std::sin(pi * x) / (pi * x);
            sum += w * s;
            left += w * s * in[static_cast<std::size_t>(2 * h)];
            right += w * s * in[static_cast<std::size_t>(2 * h + 1)];
        }
        if (sum != 0) {
            auto clamp = [](double v) {
                return static_cast<std::int16_t>(
                    std::clamp(std::trunc(v > 0 ? v + 0.5 : v - 0.5), -32768.0, 32767.0));
            };
            out[static_cast<std::size_t>(2 * i)] = clamp(left / sum);
            out[static_cast<std::size_t>(2 * i + 1)] = clamp(right / sum);
        }
    }
    return out;
}

TEST(AudioResampling, MatchesTheTapByTapInterpolation) {
    std::vector<std::int16_t> noise(4800);
    std::uint32_t state = 12345;
    for (auto& sample : noise) {
        // Unsigned arithmetic wraps by definition, so the fixed start value yields the same noise
        // on every run and platform.
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    // The pairs go up and down, by whole and fractional ratios: the 2400 noise frames become 14400
    // from 8000 to 48000 and 600 from 44100 to 11025.
    const std::pair<double, double> rates[] = {
        {44100, 48000}, {48000, 44100}, {8000, 48000}, {22050.5, 44100}, {44100, 11025}};
    for (const auto& [from, to] : rates) {
        const auto fast = resampleAudio(noise, from, to);
        const auto reference = referenceResample(noise, from, to);
        // Asserted, not just expected, because the loop below indexes both vectors by the size of
        // one.
        ASSERT_EQ(fast.size(), reference.size()) << from << " -> " << to;
        int largest = 0;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            largest = std::max(largest, std::abs(fast[i] - reference[i]));
        }
        // The two forms differ in their last floating-point bits, which can tip a value near one
        // half to the neighbouring integer.
        EXPECT_LE(largest, 1) << from << " -> " << to;
    }
}

TEST(AudioResampling, OutputFrameCountsFollowTheRateRatio) {
    struct Case {
        std::size_t frames;
        double from;
        double to;
        std::size_t expectedFrames;
    };
    const Case cases[] = {
        {1000, 44100, 48000, 1088},                            // 1088.435
        {1000, 44100, 44120, 1000},                            // 1000.45: no change
        {1000, 44100, 44100, 1000}, {1000, 48000, 44100, 919}, // 918.75
        {2400, 8000, 48000, 14400}, {1, 44100, 88200, 2},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> samples(2 * c.frames, 7);
        // Work is expected exactly when the frame count changes, even if the rates differ, as in
        // the 44120 case.
        EXPECT_EQ(needsAudioResampling(samples, c.from, c.to), c.expectedFrames != c.frames)
            << c.frames << " " << c.from << " -> " << c.to;
        const auto output = resampleAudio(samples, c.from, c.to);
        EXPECT_EQ(output.size(), 2 * c.expectedFrames)
            << c.frames << " " << c.from << " -> " << c.to;
        if (c.expectedFrames == c.frames) {
            EXPECT_EQ(output, samples);
        }
    }
}

TEST(AudioResampling, RatesThatCannotDriveIt) {
    const std::vector<std::int16_t> samples(2000, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> rates[] = {
        {0, 48000},   {-44100, 48000}, {44100, 0},   {44100, -1}, {nan, 48000},
        {44100, nan}, {inf, 48000},    {44100, inf}, {1, 2100}, // 2.1 million frames: past the
                                                                // bound
    };
    for (const auto& [from, to] : rates) {
        // Both functions are checked, since resampleAudio must hand back an equal copy whenever
        // the predicate is false.
        EXPECT_FALSE(needsAudioResampling(samples, from, to)) << from << " -> " << to;
        EXPECT_EQ(resampleAudio(samples, from, to), samples) << from << " -> " << to;
    }
}

TEST(AudioResampling, AnOddTrailingSampleIsIgnored) {
    // One whole frame and a lone sample. The lone one is at full scale, so it would stand out if
    // it leaked into the result.
    const std::vector<std::int16_t> samples = {100, -100, 32767};
    EXPECT_TRUE(needsAudioResampling(samples, 44100, 88200));
    // The second output frame sits at position 0.5, where only input frame 0 is in reach. Its
    // weight cancels in the division, so the frame is repeated exactly.
    EXPECT_EQ(resampleAudio(samples, 44100, 88200),
              (std::vector<std::int16_t>{100, -100, 100, -100}));
    // One frame at this ratio gives 1.0005, which rounds to 1: no change.
    EXPECT_FALSE(needsAudioResampling(samples, 44100, 44120));
}

TEST(AudioResampling, KeepsLevelsAndStaysInRange) {
    for (const std::int16_t level : {std::int16_t{32767}, std::int16_t{-32768}}) {
        const std::vector<std::int16_t> constant(2000, level);
        for (const double to : {48000.0, 22050.0}) {
            const auto output = resampleAudio(constant, 44100, to);
            // Without this an empty output would pass the loop below unnoticed.
            ASSERT_FALSE(output.empty());
            for (const std::int16_t sample : output) {
                // Holds up to the ends of the output too, where taps are missing, because each
                // frame is divided by the weights it really used.
                ASSERT_EQ(sample, level) << to;
            }
        }
    }
    // Full-scale alternation rings most; the clamp keeps every sample in range.
    std::vector<std::int16_t> square(2000);
    for (std::size_t i = 0; i < square.size(); ++i) {
        // i / 2 is the frame number, so both channels flip together from one frame to the next,
        // the fastest change the input can carry.
        square[i] = (i / 2) % 2 == 0 ? 32767 : -32768;
    }
    const auto output = resampleAudio(square, 44100, 48000);
    // 1000 * 48000 / 44100 = 1088.4, so 1088 frames of two samples.
    EXPECT_EQ(output.size(), 2176U);
    EXPECT_NE(std::find(output.begin(), output.end(), 32767), output.end());
    EXPECT_NE(std::find(output.begin(), output.end(), -32768), output.end());
}

TEST(AudioResampling, ATonePlaysAtTheNewRate) {
    // 4410 frames at 44100 and 4800 at 48000 both last 0.1 s, so the outputs line up sample by
    // sample.
    const auto input = stereoSine(4410, 1000, 44100, 20000);
    const auto output = resampleAudio(input, 44100, 48000);
    const auto expected = stereoSine(4800, 1000, 48000, 20000);
    ASSERT_EQ(output.size(), expected.size());
    int largest = 0;
    // Away from the ends, where the window loses half its taps.
    for (std::size_t i = 40; i + 40 < output.size(); ++i) {
        // The margin of 40 samples is 20 frames at each end, more than the window's reach of 10
        // input frames, about 11 output frames.
        largest = std::max(largest, std::abs(output[i] - expected[i]));
    }
    // 200 is one percent of the amplitude.
    EXPECT_LT(largest, 200);
}

TEST(NeedsResampling, LooksAtTheTagAudioAndTheStreamsRate) {
    ImageInfo withAudio;
    withAudio.compression = CompressionType::none;
    withAudio.audio = AudioInfo{2, 16, 44100};
    ImageInfo withoutAudio = withAudio;
    withoutAudio.audio.reset();
    const auto map = InfoMap::make({{1, withAudio}, {2, withoutAudio}});
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 1;
    tag->audio.assign(2000, 3);
    // Carries the same audio but names stream 2, which has no audio description, so only the
    // stream can make the difference.
    auto otherTag = std::make_shared<FrameTag>(*tag);
    otherTag->streamId = 2;

    // The block is null in all four images: the decision rests on the tag and the description
    // alone. The 1000 frames would become 1088 at 48000.
    EXPECT_TRUE(needsResampling(Image(nullptr, tag, 1, map), 48000));
    EXPECT_FALSE(needsResampling(Image(nullptr, tag, 1, map), 44100));
    EXPECT_FALSE(needsResampling(Image(nullptr, otherTag, 1, map), 48000));
    EXPECT_FALSE(needsResampling(Image(nullptr, nullptr, 1, map), 48000));
}

} // namespace
} // namespace qov::process
