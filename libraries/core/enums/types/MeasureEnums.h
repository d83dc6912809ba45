#pragma once

#include "core/enums/Declare.h"

namespace qov::measure {

// clang-format off

/// The "calculator" of a measurement selection in a workflow description.
QOV_ENUM(Calculator,
    ((distance, "distance"))
    ((verticalDistance, "vertical distance"))
    ((horizontalDistance, "horizontal distance"))
    ((ellipseArea, "ellipse area"))
    ((ellipsePerimeter, "ellipse perimeter"))
    ((axisA, "axis a"))
    ((axisB, "axis b"))
    ((axisRatio, "axis ratio"))
    ((traceArea, "trace area"))
    ((heartRate, "heart rate"))
    ((velocity, "velocity")))

/// The "double calc" of a measurement selection: a calculation over two measurements.
QOV_ENUM(DoubleCalculator,
    ((resistiveIndex, "resistive index"))
    ((sdRatio, "sd ratio"))
    ((angleBetween, "angle between")))

/// The kind of a measurement output.
QOV_ENUM(OutputType,
    ((distance, "distance"))
    ((angle, "angle"))
    ((ratio, "ratio"))
    ((area, "area"))
    ((perimeter, "perimeter"))
    ((heartRate, "heart rate"))
    ((velocity, "velocity")))

/// The "type" of a measurement in a workflow description; workflow files write "heartRate"
/// in one word.
QOV_ENUM(Type,
    ((distance, "distance"))
    ((doubleDistance, "double distance"))
    ((cross, "cross"))
    ((doubleAngle, "double angle"))
    ((trace, "trace"))
    ((ellipse, "ellipse"))
    ((gateDistance, "gate distance"))
    ((velocity, "velocity"))
    ((doubleVelocity, "double velocity"))
    ((time, "time"))
    ((heartRate, "heartRate")))

// clang-format on

} // namespace qov::measure
