#pragma once

// The geometry of the pre-scan lines of a stream: how many lines, how fast they are sampled,
// the angles and elements they span, and the speed of sound assumed.

#include "core/meta/Record.h"

#include <cstdint>
#include <tuple>

namespace qov::prescan {

struct Metrics {
    std::uint32_t lineDensity = 0;
    double samplingRate = 0.0; ///< MHz
    double firstAngle = 0.0;   ///< degrees
    double lastAngle = 0.0;    ///< degrees
    /// Receive elements.
    double firstElement = 0.0;
    double lastElement = 0.0;
    double vsound = 1540.0; ///< m/s
};

inline auto qovFields(const Metrics*) {
    using namespace meta;
    using R = Metrics;
    return fields(
        field("line density", &R::lineDensity).required().range(16, 2048),
        field("sampling rate", &R::samplingRate).required().unit(UnitType::MHz).range(1.0, 200.0),
        field("first angle", &R::firstAngle).required().unit(UnitType::degrees).range(-90.0, 90.0),
        field("last angle", &R::lastAngle).required().unit(UnitType::degrees).range(-90.0, 90.0),
        field("first element", &R::firstElement).required().range(0.0, 2048.0),
        field("last element", &R::lastElement).required().range(0.0, 2048.0),
        field("vsound", &R::vsound).unit(UnitType::mPerS));
}

QOV_RECORD_EQUALITY(Metrics)

} // namespace qov::prescan
