#pragma once

// Where a pre-scan sample or line lies: its depth, beam angle and receive element, from the
// line metrics of its stream. Header-only; it sits beside the depth conversions it uses.

#include "core/prescan/Metrics.h"
#include "core/sequence/Depth.h"

#include <cmath>
#include <cstdint>

namespace qov::probe {

/// Depth in cm of sample `index`.
inline double sampleToDepth(std::uint32_t index, const prescan::Metrics& metrics) {
    return sequence::samplesToDepth(static_cast<double>(index), metrics.samplingRate,
                                    metrics.vsound) *
           0.0001;
}

namespace detail {

/// Linear over the lines, first line at `first`; fewer than two lines give `first`.
inline double interpolateLine(double first, double last, std::uint32_t lineDensity, double line) {
    if (lineDensity < 2) {
        return first;
    }
    return first + ((last - first) / static_cast<double>(lineDensity - 1u)) * line;
}

} // namespace detail

/// The beam angle in degrees of a (fractional) line.
inline double lineToAngle(const prescan::Metrics& metrics, double line) {
    return detail::interpolateLine(metrics.firstAngle, metrics.lastAngle, metrics.lineDensity,
                                   line);
}

/// The receive element of a (fractional) line.
inline double lineToElement(const prescan::Metrics& metrics, double line) {
    return detail::interpolateLine(metrics.firstElement, metrics.lastElement, metrics.lineDensity,
                                   line);
}

/// The fractional line of an element and a steering angle in degrees, read along whichever
/// of the two changes more from the first line to the last; fewer than two lines give 0.
inline double positionToLine(const prescan::Metrics& metrics, double element, double angle) {
    if (metrics.lineDensity < 2) {
        return 0.0;
    }
    const double spans = static_cast<double>(metrics.lineDensity - 1u);
    const double de = metrics.lastElement - metrics.firstElement;
    const double da = metrics.lastAngle - metrics.firstAngle;
    if (std::abs(de) >= std::abs(da)) {
        return de == 0.0 ? 0.0 : (element - metrics.firstElement) / (de / spans);
    }
    return (angle - metrics.firstAngle) / (da / spans);
}

} // namespace qov::probe
