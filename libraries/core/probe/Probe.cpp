/*
 * Derives lens and adapter distances from the geometry and defines equality for the probe and its
 * parts. Each part's comparison ties its members into a tuple of references, and Probe's equality
 * builds on those operators. Doubles are compared exactly, so a NaN member makes a part unequal to
 * itself.
 */
#include "core/probe/Probe.h"

#include <cmath>
#include <tuple>

namespace qov::probe {

double Geometry::lensOffset(const boost::optional<Adapter>& adapter) const {
    return adapter ? lensthickness + adapter->thickness : lensthickness;
}

double Geometry::adapterSagitta(const boost::optional<Adapter>& adapter) const {
    // The adapter is tested for presence before its type is read, so the order of these conditions
    // matters.
    if (type != Type::curved || !adapter || adapter->type != AdapterType::linear) {
        return 0.0;
    }
    const double halfWidth = adapter->width / 2.0;
    // Radius minus the distance from the arc's centre to the chord as wide as the adapter: radius
    // 50 and width 60 give 50 - sqrt(2500 - 900) = 10 mm.
    return radius - std::sqrt(radius * radius - halfWidth * halfWidth);
}

namespace {

// These overloads must list every member of their part, or the operators below would treat
// differing values as equal.
auto fields(const Geometry& g) {
    return std::tie(g.type, g.elements, g.pitch, g.radius, g.lensthickness);
}
auto fields(const Capabilities& c) {
    return std::tie(c.defaultLineDensity, c.txChannels, c.rxChannels, c.nbeamformers, c.txClockFreq,
                    c.rxClockFreq, c.hardware);
}
auto fields(const StackInfo& s) {
    return std::tie(s.elevationHeight, s.elevationFocus, s.centerFreq, s.lowRangeFreq,
                    s.upperRangeFreq, s.phasedArray);
}
auto fields(const Adapter& a) {
    return std::tie(a.type, a.thickness, a.width);
}
auto fields(const Defaults& d) {
    return std::tie(d.depth, d.dopplerFrequency, d.compoundAngle, d.maxSteeringAngle);
}

} // namespace

bool operator==(const Geometry& a, const Geometry& b) {
    return fields(a) == fields(b);
}
bool operator==(const Capabilities& a, const Capabilities& b) {
    return fields(a) == fields(b);
}
bool operator==(const StackInfo& a, const StackInfo& b) {
    return fields(a) == fields(b);
}
bool operator==(const Adapter& a, const Adapter& b) {
    return fields(a) == fields(b);
}
bool operator==(const Defaults& a, const Defaults& b) {
    return fields(a) == fields(b);
}
bool operator!=(const Geometry& a, const Geometry& b) {
    return !(a == b);
}
bool operator!=(const Capabilities& a, const Capabilities& b) {
    return !(a == b);
}
bool operator!=(const StackInfo& a, const StackInfo& b) {
    return !(a == b);
}
bool operator!=(const Adapter& a, const Adapter& b) {
    return !(a == b);
}
bool operator!=(const Defaults& a, const Defaults& b) {
    return !(a == b);
}

} // namespace qov::probe

namespace qov {

bool operator==(const Probe& a, const Probe& b) {
    // Optional parts are equal when both are absent or both hold equal values; present against
    // absent is unequal.
    return a.geometry == b.geometry && a.capabilities == b.capabilities &&
           a.stackinfo == b.stackinfo && a.adapter == b.adapter && a.defaults == b.defaults;
}

bool operator!=(const Probe& a, const Probe& b) {
    return !(a == b);
}

} // namespace qov
