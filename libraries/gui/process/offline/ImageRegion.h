#pragma once

// The pixel rectangle of one drawn context with its physical units (ultrasound region codes)
// and, for a spectral strip, where its zero velocity lies.

#include "gui/measure/geometry/Axes.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <utility>

namespace qov::process {

struct ImageRegion {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0; ///< inclusive
    std::int32_t y1 = 0; ///< inclusive
    std::int32_t unitsX = -1;
    std::int32_t unitsY = -1;
    double deltaX = 0.0;
    double deltaY = 0.0;
    std::int32_t regionFormat = -1;
    std::int32_t regionData = -1;
    std::int32_t regionFlags = 1;
    /// A spectral region's reference: the pixel, counted from the region's top left, whose
    /// physical values are given (the baseline's row, at time 0), so that a viewer reads
    /// absolute velocities wherever the baseline was moved. Unset for other regions.
    boost::optional<std::int32_t> referenceX0;
    boost::optional<std::int32_t> referenceY0;
    boost::optional<double> referenceValueX;
    boost::optional<double> referenceValueY;
};

/// The first region units code the axis converts to, with the pixel size in that unit.
std::pair<std::int32_t, double> physicalUnits(const measure::Axis& axis);

} // namespace qov::process
