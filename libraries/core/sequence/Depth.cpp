/*
 * Converts by time of flight: samples divided by MHz give µs, and µs times m/s give µm, so only a
 * depth in cm needs a scale factor.
 */
#include "core/sequence/Depth.h"

#include <cmath>
#include <limits>

namespace qov::sequence {

double samplesToDepth(double samples, double samplingRate, double vsound) {
    return samples / samplingRate * vsound * 0.5;
}

double roundTripTime(double depth, double samplingRate, double vsound) {
    return 2.0 * depth / vsound * samplingRate;
}

std::int32_t depthToSamples(double depth, double samplingRate, double vsound) {
    // The 10000 turns cm into µm: 1 cm at 40 MHz and 1540 m/s gives 519.48, which rounds to 519.
    double x = depth * 10000.0 * 2.0 / vsound * samplingRate;
    x = x > 0 ? x + 0.5 : x - 0.5;
    if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    // NaN fails both comparisons above and must be caught before the cast, which is undefined for
    // it.
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int32_t>(x);
}

} // namespace qov::sequence
