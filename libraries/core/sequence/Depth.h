#pragma once

// Conversions between sample counts and depths along a line. The scanner samples the echo
// of a pulse, so a sample count measures the round trip: one way is half of it.

#include <cstdint>

namespace qov::sequence {

/// One-way depth in µm of `samples` sample periods at `samplingRate` MHz and `vsound` m/s.
double samplesToDepth(double samples, double samplingRate, double vsound);

/// Sample periods of the round trip to `depth` µm and back.
double roundTripTime(double depth, double samplingRate, double vsound);

/// The sample count of a depth in cm, rounded half away from zero and clamped to int32.
std::int32_t depthToSamples(double depth, double samplingRate, double vsound);

} // namespace qov::sequence
