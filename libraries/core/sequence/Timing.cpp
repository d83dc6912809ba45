/*
 * Turns depths and clock decimations into the sample counts, rates and durations of a receive
 * line. The window from receiveWindow feeds windowDuration, while receiveSampling works on plain
 * numbers with the same decimation. Nothing here keeps state.
 */
#include "core/sequence/Timing.h"

#include "core/probe/Probe.h"
#include "core/sequence/Depth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qov::sequence {

namespace {

// Counted in undivided receive clock periods, as it is added before the division by rfdecim.
constexpr std::uint32_t scannerLatency = 608;

/// Up to a multiple of 16 when non-negative, toward zero when negative; saturated to the
/// multiples of 16 that an int32 holds.
std::int32_t roundTo16(std::int64_t count) {
    // For example 100 gives 115 / 16 * 16 = 112, and -20 gives -16.
    const std::int64_t rounded = count >= 0 ? (count + 15) / 16 * 16 : count / 16 * 16;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max() & ~std::int64_t{15}));
}

} // namespace

ReceiveWindow receiveWindow(const Probe& probe, std::uint32_t rfdecim, double startDepth,
                            double endDepth, double vsound) {
    ReceiveWindow window;
    window.fs = probe.capabilities.rxClockFreq / static_cast<double>(rfdecim);
    const double lens = 0.1 * probe.geometry.lensOffset(probe.adapter);
    const double sag = 0.1 * probe.geometry.adapterSagitta(probe.adapter);
    window.start = std::max(0, depthToSamples(lens + startDepth, window.fs, vsound));
    // Guards the integer division below; with a zero decimation the delay stays 0.
    if (rfdecim != 0) {
        const auto start = static_cast<std::uint32_t>(window.start);
        // With rfdecim 4 and start 100 this is (400 + 2 + 608) / 4 = 252.
        window.delay = (rfdecim * start + rfdecim / 2 + scannerLatency) / rfdecim;
    }
    // The sagitta deepens only the end; the start takes the lens alone.
    const std::int32_t end = depthToSamples(lens + (sag + endDepth), window.fs, vsound);
    // Widened first, because the difference of two int32 values may not fit an int32.
    window.count = roundTo16(static_cast<std::int64_t>(end) - window.start);
    return window;
}

ReceiveSampling receiveSampling(const probe::Capabilities& capabilities, std::uint32_t rfdecim,
                                std::uint32_t envdecim, std::uint32_t count, double start) {
    ReceiveSampling sampling;
    const std::uint32_t n = count * rfdecim;
    if (envdecim != 0) {
        // In 64 bits: a decimation past 2^28 would wrap 16 × envdecim to zero.
        const std::uint64_t v = envdecim;
        // With n = 1000 and v = 4 this is 16 * (1032 / 64) = 256.
        const std::uint64_t samples = 16 * ((n + 8 * v) / (16 * v));
        sampling.envelopeSamples = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(samples, std::numeric_limits<std::uint32_t>::max() & ~15u));
    }
    // The rate follows the rounded sample count, so the samples still span n clock periods.
    sampling.rate = capabilities.rxClockFreq * static_cast<double>(sampling.envelopeSamples) /
                    static_cast<double>(n);
    sampling.envelopeStart =
        sampling.rate * start / (capabilities.rxClockFreq / static_cast<double>(rfdecim));
    return sampling;
}

std::int32_t windowDuration(const ReceiveWindow& window) {
    // Samples divided by MHz give µs.
    const double duration =
        std::ceil((static_cast<double>(window.delay) + static_cast<double>(window.count)) /
                  window.fs) +
        30.0;
    // NaN fails both comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(duration)) {
        return 0;
    }
    if (duration <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (duration >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(duration);
}

} // namespace qov::sequence
