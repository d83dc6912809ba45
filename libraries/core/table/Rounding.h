#pragma once

// Floating-point values become integer table entries by rounding half away from zero and
// saturating to the entry's range; NaN becomes 0, so a bad input never wraps.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qov::table {

/// Rounds half away from zero (add or subtract 0.5, then truncate) and clamps to
/// [low, high]; NaN gives 0 clamped to the range.
template <typename I>
I roundClamped(double value, I low, I high) {
    if (std::isnan(value)) {
        return 0 < low ? low : (0 > high ? high : I{0});
    }
    const double r = value > 0.0 ? value + 0.5 : value - 0.5;
    if (r >= static_cast<double>(high)) {
        return high;
    }
    if (r <= static_cast<double>(low)) {
        return low;
    }
    return static_cast<I>(r);
}

/// Rounds half away from zero and saturates to the range of I; NaN gives 0.
template <typename I>
I roundSaturated(double value) {
    return roundClamped<I>(value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max());
}

} // namespace qov::table
