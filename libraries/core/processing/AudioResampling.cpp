/*
 * Converts interleaved stereo audio from one frame rate to another by windowed-sinc interpolation.
 * needsAudioResampling decides from the rounded output frame count whether there is work, and
 * resampleAudio asks it first, so both agree on when the input comes back unchanged. Each output
 * frame is a weighted mean of up to 20 input frames around its position. The trigonometry that
 * depends only on the tap is kept in a table built once and shared by all calls.
 */
#include "core/processing/AudioResampling.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"

#include <array>
#include <cmath>
#include <limits>

namespace qov {

namespace process {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int firstTap = -10;
constexpr int lastTap = 9;
constexpr double windowWidth = 20.0;

double roundHalfAway(double value) noexcept {
    return std::trunc(value > 0 ? value + 0.5 : value - 0.5);
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN goes first: it fails both comparisons and would reach the cast.
std::int32_t clampToInt32(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    if (value < -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value > 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// Interpolation can overshoot the input's peaks, so the rounded value is clamped instead of
// wrapping.
std::int16_t toSample(double value) noexcept {
    const double rounded = roundHalfAway(value);
    if (rounded < -32768.0) {
        return -32768;
    }
    if (rounded > 32767.0) {
        return 32767;
    }
    return static_cast<std::int16_t>(rounded);
}

/// cos and sin of pi k / 10 for the taps k = -10 ... 9.
struct TapTables {
    std::array<double, lastTap - firstTap + 1> cosine{};
    std::array<double, lastTap - firstTap + 1> sine{};
};

const TapTables& tapTables() {
    // A function-local static is initialised once even when several threads arrive together, and
    // is only read afterwards.
    static const TapTables tables = [] {
        TapTables t;
        for (int k = firstTap; k <= lastTap; ++k) {
            const double angle = 2.0 * pi * static_cast<double>(k) / windowWidth;
            t.cosine[static_cast<std::size_t>(k - firstTap)] = std::cos(angle);
            t.sine[static_cast<std::size_t>(k - firstTap)] = std::sin(angle);
        }
        return t;
    }();
    return tables;
}

bool isRate(double rate) noexcept {
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace

std::int32_t outputFrameCount(std::size_t frames, double inputRate, double outputRate) noexcept {
    return clampToInt32(roundHalfAway(static_cast<double>(frames) * outputRate / inputRate));
}

bool needsAudioResampling(const std::vector<std::int16_t>& samples, double inputRate,
                          double outputRate) noexcept {
    if (!isRate(inputRate) || !isRate(outputRate)) {
        return false;
    }
    const std::size_t frames = samples.size() / 2;
    const std::int32_t count = outputFrameCount(frames, inputRate, outputRate);
    // Frame counts are compared, not rates: 1000 frames from 44100 to 44120 give 1000.45, rounded
    // to 1000, so nothing is done.
    return count <= maxResampledFrames &&
           static_cast<std::int64_t>(count) != static_cast<std::int64_t>(frames);
}

std::vector<std::int16_t> resampleAudio(const std::vector<std::int16_t>& samples, double inputRate,
                                        double outputRate) {
    if (!needsAudioResampling(samples, inputRate, outputRate)) {
        return samples;
    }
    const std::size_t frames = samples.size() / 2;
    const std::int32_t count = outputFrameCount(frames, inputRate, outputRate);
    // A very short input can round to nothing: one frame from 48000 to 8000 gives 0.17, hence 0
    // frames.
    if (count <= 0) {
        return {};
    }
    std::vector<std::int16_t> output(2 * static_cast<std::size_t>(count), 0);
    const TapTables& taps = tapTables();
    const auto inputFrames = static_cast<double>(frames);
    const auto last = static_cast<std::int64_t>(frames);
    for (std::int32_t i = 0; i < count; ++i) {
        // The step is frames / count, not the exact rate ratio, so the rounded count spreads
        // evenly over the input: 1000 frames to 1088 step by about 0.919.
        const double position = inputFrames * static_cast<double>(i) / static_cast<double>(count);
        const double floor = std::floor(position);
        const auto base = static_cast<std::int64_t>(floor);
        // With x = k - f for tap k, the window's cosine and the kernel's sine follow from
        // one sine and cosine of the fraction f (angle sums), instead of two calls per tap.
        const double fraction = position - floor;
        const double kernelSine = std::sin(pi * fraction);
        const double windowCos = std::cos(2.0 * pi * fraction / windowWidth);
        const double windowSin = std::sin(2.0 * pi * fraction / windowWidth);
        double weights = 0.0;
        double left = 0.0;
        double right = 0.0;
        for (int k = firstTap; k <= lastTap; ++k) {
            const std::int64_t h = base + k;
            // Near the ends some taps fall outside the input. They add nothing to weights either,
            // so the division below makes up for them.
            if (h < 0 || h >= last) {
                continue;
            }
            const auto tap = static_cast<std::size_t>(k - firstTap);
            const double x = static_cast<double>(k) - fraction;
            // Hann window 20 frames wide: 0.5 - 0.5 cos(2 pi (x / 20 + 0.5)).
            const double window =
                0.5 + 0.5 * (taps.cosine[tap] * windowCos + taps.sine[tap] * windowSin);
            // sin(pi x) = (-1)^(k + 1) sin(pi f).
            const double arg = pi * x;
            // arg is zero only for tap 0 at a whole position, where the quotient would be 0 / 0.
            // There kernelSine is 0 as well, so the other taps vanish and the input frame is
            // copied.
            const double kernel =
                arg == 0.0 ? 1.0 : ((k & 1) != 0 ? kernelSine : -kernelSine) / arg;
            const double weight = window * kernel;
            weights += weight;
            left += weight * samples[static_cast<std::size_t>(2 * h)];
            right += weight * samples[static_cast<std::size_t>(2 * h + 1)];
        }
        // The output was filled with zeros, so a skipped frame is silence.
        if (weights == 0.0) {
            continue;
        }
        // Dividing by the sum of weights keeps a constant input at its level.
        output[2 * static_cast<std::size_t>(i)] = toSample(left / weights);
        output[2 * static_cast<std::size_t>(i) + 1] = toSample(right / weights);
    }
    return output;
}

} // namespace process

bool needsResampling(const Image& image, double outputRate) {
    if (!image.tag()) {
        return false;
    }
    const ImageInfo& info = image.info();
    return info.audio &&
           process::needsAudioResampling(image.tag()->audio, info.audio->samplingRate, outputRate);
}

} // namespace qov
