#pragma once

// The receive window of a line and the envelope sampling that follows from it. Counts are
// in periods of the receive clock divided by the RF decimation; no non-finite number is ever
// converted to an integer (NaN gives 0, infinities saturate).

#include <cstdint>

namespace qov {
struct Probe;
}

namespace qov::probe {
struct Capabilities;
}

namespace qov::sequence {

struct ReceiveWindow {
    /// RF sampling rate, MHz (samples per µs).
    double fs = 0.0;
    /// First sample, past the lens (and a fitted adapter); never negative.
    std::int32_t start = 0;
    /// The start as the scanner delays it: rounded to whole decimations, plus its fixed latency.
    std::uint32_t delay = 0;
    /// Samples from the start to the end depth, a multiple of 16.
    std::int32_t count = 0;
};

struct ReceiveSampling {
    /// Envelope sampling rate, MHz; NaN when the window holds no clock period.
    double rate = 0.0;
    /// The start converted to envelope samples.
    double envelopeStart = 0.0;
    /// Envelope samples of the window, a multiple of 16.
    std::uint32_t envelopeSamples = 0;
};

/// The window from `startDepth` to `endDepth` (cm) at `vsound` m/s with the receive clock
/// divided by `rfdecim`.
ReceiveWindow receiveWindow(const Probe& probe, std::uint32_t rfdecim, double startDepth,
                            double endDepth, double vsound);

/// The envelope sampling of `count` RF samples decimated by `envdecim`: the sample count is
/// brought to the nearest multiple of 16 and the rate follows it. `start` is an RF sample.
ReceiveSampling receiveSampling(const probe::Capabilities& capabilities, std::uint32_t rfdecim,
                                std::uint32_t envdecim, std::uint32_t count, double start);

/// The shortest line duration, in whole µs, that holds the window: its delay and samples,
/// plus 30 µs.
std::int32_t windowDuration(const ReceiveWindow& window);

} // namespace qov::sequence
