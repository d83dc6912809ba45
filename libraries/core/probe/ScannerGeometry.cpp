/*
 * Turns a probe's geometry into positions and directions along its element surface. The
 * constructor converts the millimetre fields to µm and stores centre, span and origin offset,
 * which the const methods then read without changing. elementAngle feeds elementPosition, and
 * lineThrough calls both on each pass of a Newton search for the line that meets a given point. A
 * flip enters through sign_ alone, so it mirrors positions and surface angles but leaves the
 * steering passed to lineThrough as it is.
 */
#include "core/probe/ScannerGeometry.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"

#include <algorithm>
#include <cmath>

namespace qov::probe {

namespace {
// Radius, lens and adapter sizes are in mm, while pitch is already in µm and must not be scaled.
constexpr double micrometresPerMillimetre = 1000.0;
constexpr double elementTolerance = 1e-7;
constexpr int mostIterations = 50;
} // namespace

// For 128 elements centre_ is 63.5, midway between elements 63 and 64. With a pitch of 300 µm and
// a radius of 45 mm, span_ is 300 * 127 / 45000, about 0.847 rad.
ScannerGeometry::ScannerGeometry(const Probe& probe, bool flip) : type_(probe.geometry.type) {
    const Geometry& g = probe.geometry;
    centre_ = (static_cast<double>(g.elements) - 1.0) / 2.0;
    pitch_ = g.pitch;
    sign_ = flip ? -1.0 : 1.0;
    originOffset_ = g.lensOffset(probe.adapter) * micrometresPerMillimetre;
    if (type_ == Type::curved) {
        // Must come before span_ is computed, which divides by the radius.
        if (g.radius == 0.0) {
            throw makeRuntimeError("Invalid scanner radius: ", g.radius);
        }
        radius_ = g.radius * micrometresPerMillimetre;
        span_ = pitch_ * (static_cast<double>(g.elements) - 1.0) / radius_;
        // A curved array's origin is the centre of its arc, one radius behind the surface.
        originOffset_ += radius_;
        sag_ = g.adapterSagitta(probe.adapter) * micrometresPerMillimetre;
    }
}

// Runs from -span_ / 2 at element 0 to +span_ / 2 at the last one, or the reverse when flipped. A
// single element has centre_ 0 and would otherwise divide 0 by 0.
double ScannerGeometry::elementAngle(double element) const {
    if (type_ != Type::curved || centre_ == 0.0) {
        return 0.0;
    }
    return span_ * sign_ * (element - centre_) / (2.0 * centre_);
}

std::pair<double, double> ScannerGeometry::elementPosition(double element) const {
    switch (type_) {
    case Type::linear:
        return {pitch_ * sign_ * (element - centre_), 0.0};
    case Type::curved: {
        const double a = elementAngle(element);
        return {radius_ * std::sin(a), radius_ * std::cos(a)};
    }
    }
    throw makeRuntimeError("Unknown scanner type: ", static_cast<int>(type_));
}

LineThrough ScannerGeometry::lineThrough(double x, double y, double firstElement,
                                         double lastElement, double firstSteer,
                                         double lastSteer) const {
    // The lines are parametrised by u, 0 at the first and 1 at the last; f(u) is the
    // point's offset across line u, zero on the line sought.
    const double de = lastElement - firstElement;
    const double ds = lastSteer - firstSteer;
    const double normalRate =
        type_ == Type::curved && centre_ != 0.0 ? span_ * sign_ / (2.0 * centre_) : 0.0;
    // Stops once a step moves the element, or the steering in radians, less than this.
    const double scale = std::max(std::abs(de), std::abs(ds));
    const auto lineAt = [&](double u) {
        LineThrough line;
        line.element = firstElement + u * de;
        line.position = elementPosition(line.element);
        line.direction = firstSteer + u * ds + elementAngle(line.element);
        return line;
    };
    double u = 0.5;
    for (int i = 0; i < mostIterations; ++i) {
        const LineThrough line = lineAt(u);
        const double normal = elementAngle(line.element);
        const double dx = x - line.position.first;
        const double dy = y - line.position.second;
        const double s = std::sin(line.direction);
        const double c = std::cos(line.direction);
        // The line runs along (s, c), so this cross product vanishes when the point lies on it.
        const double f = dx * c - dy * s;
        // Derivatives along u of the element's position and of the direction.
        const double px =
            (type_ == Type::curved ? radius_ * std::cos(normal) * normalRate : pitch_ * sign_) * de;
        const double py =
            (type_ == Type::curved ? -radius_ * std::sin(normal) * normalRate : 0.0) * de;
        const double df = -px * c + py * s - (dx * s + dy * c) * (ds + normalRate * de);
        // When both ends are the same line, df is 0 and u keeps its starting value of 0.5.
        if (df == 0.0) {
            break;
        }
        const double step = f / df;
        // u is not clamped to 0..1, which lets points outside the span resolve to extrapolated
        // elements.
        u -= step;
        if (std::abs(step) * scale < elementTolerance) {
            break;
        }
    }
    // u has moved since the last evaluation, so the line is built again from its final value.
    LineThrough line = lineAt(u);
    line.above = type_ == Type::curved ? std::hypot(x, y) < radius_ : y < 0.0;
    return line;
}

} // namespace qov::probe
