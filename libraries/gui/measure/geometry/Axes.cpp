/*
 * Converts points between image pixels and physical values, treating x and y independently as
 * linear scales. Two pairs of functions mirror each other: one carries units inside Quantity, the
 * other uses bare numbers in units the caller names. The two builders at the end produce the
 * calibrations these conversions take.
 */
#include "gui/measure/geometry/Axes.h"

#include "core/units/Conversion.h"

namespace qov::measure {

namespace {

// Multiplying by one converted unit is enough only for units that differ by a ratio, not by a
// shifted zero.
double factor(UnitType from, UnitType to) {
    return from == to ? 1.0 : Quantity(1.0, from).valueIn(to);
}

} // namespace

PhysicalPoint pixelsToPhysical(const Axes& axes, const QPointF& pixel) {
    return {Quantity(pixel.x() * axes.x.scale + axes.x.offset, axes.x.unit),
            Quantity(pixel.y() * axes.y.scale + axes.y.offset, axes.y.unit)};
}

QPointF physicalToPixels(const Axes& axes, const PhysicalPoint& point) {
    // Subtracts the offset before dividing, the reverse of pixelsToPhysical(). With offset 100 and
    // scale 50, pixel 10 is 600 and 600 goes back to pixel 10. The scale must not be zero, which
    // is what a default Axis holds.
    return {(point.x.valueIn(axes.x.unit) - axes.x.offset) / axes.x.scale,
            (point.y.valueIn(axes.y.unit) - axes.y.offset) / axes.y.scale};
}

QPointF pixelsToValues(const Axes& axes, const QPointF& pixel, const UnitPair& units) {
    return {(pixel.x() * axes.x.scale + axes.x.offset) * factor(axes.x.unit, units.x),
            (pixel.y() * axes.y.scale + axes.y.offset) * factor(axes.y.unit, units.y)};
}

QPointF valuesToPixels(const Axes& axes, const QPointF& values, const UnitPair& units) {
    return {(values.x() * factor(units.x, axes.x.unit) - axes.x.offset) / axes.x.scale,
            (values.y() * factor(units.y, axes.y.unit) - axes.y.offset) / axes.y.scale};
}

Axes bColorAxes(double pixelSize, double originX, double originY) {
    return {{originX, pixelSize, UnitType::um}, {originY, pixelSize, UnitType::um}};
}

Axes spectrumAxes(const GateInfo& range, double timeOrigin, double timePerPixel, double height) {
    const UnitType unit = range.top.unit.value_or(UnitType::cmPerS);
    const double top = range.top.value;
    // The bottom is brought into the top's unit first, so that the subtraction below compares like
    // with like.
    const double bottom = range.bottom.valueIn(range.top.unit);
    // A top of 100 and a bottom of -20 over 240 rows give a scale of -0.5, so values fall as rows
    // go down. The height must not be zero.
    return {{timeOrigin, timePerPixel, UnitType::ms}, {top, (bottom - top) / height, unit}};
}

} // namespace qov::measure
