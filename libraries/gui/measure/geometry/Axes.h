#pragma once

// The mapping between the physical values of a drawn image and its pixels.

#include "core/display/GateInfo.h"
#include "core/units/Quantity.h"

#include <QPointF>

namespace qov::measure {

/// The calibration of one image axis: pixel p stands for offset + p * scale in the unit.
struct Axis {
    double offset = 0.0; ///< physical value at pixel 0
    double scale = 0.0;  ///< units per pixel
    UnitType unit = UnitType::um;
};
using AxisScale = Axis;

struct Axes {
    Axis x;
    Axis y;
};

struct PhysicalPoint {
    Quantity x;
    Quantity y;
};

/// The units of an imaging context's two axes.
struct UnitPair {
    UnitType x = UnitType::um;
    UnitType y = UnitType::um;
};
using AxisUnits = UnitPair;
using PointUnits = UnitPair;

PhysicalPoint pixelsToPhysical(const Axes& axes, const QPointF& pixel);
QPointF physicalToPixels(const Axes& axes, const PhysicalPoint& point);
QPointF pixelsToValues(const Axes& axes, const QPointF& pixel, const UnitPair& units);
QPointF valuesToPixels(const Axes& axes, const QPointF& values, const UnitPair& units);

Axes bColorAxes(double pixelSize, double originX, double originY);
/// Row 0 shows the range's top, row `height` its bottom.
Axes spectrumAxes(const GateInfo& range, double timeOrigin, double timePerPixel, double height);

} // namespace qov::measure
