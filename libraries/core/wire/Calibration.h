#pragma once

// The scanner's report on an inertial-unit calibration.

#include "core/enums/types/InertialEnums.h"

#include <cstdint>
#include <vector>

namespace qov::inertial {

struct CalibrationInfo {
    CalibrationResult result = static_cast<CalibrationResult>(-1);
    /// Carried unchanged.
    std::vector<CalibrationType> calibrationTypes;
    std::vector<std::int64_t> numbers;
    /// Fraction done, 0 to 1.
    double progress = 0.0;
};

bool operator==(const CalibrationInfo& a, const CalibrationInfo& b);
bool operator!=(const CalibrationInfo& a, const CalibrationInfo& b);

} // namespace qov::inertial
