#include "core/probe/ScannerGeometry.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"

#include <cmath>

namespace qov::probe {

namespace {
constexpr double micrometresPerMillimetre = 1000.0;
}

ScannerGeometry::ScannerGeometry(const Probe& probe, bool flip) : type_(probe.geometry.type) {
    const Geometry& g = probe.geometry;
    centre_ = (static_cast<double>(g.elements) - 1.0) / 2.0;
    pitch_ = g.pitch;
    sign_ = flip ? -1.0 : 1.0;
    originOffset_ = g.lensOffset(probe.adapter) * micrometresPerMillimetre;
    if (type_ == Type::curved) {
        if (g.radius == 0.0) {
            throw makeRuntimeError("Invalid scanner radius: ", g.radius);
        }
        radius_ = g.radius * micrometresPerMillimetre;
        span_ = pitch_ * (static_cast<double>(g.elements) - 1.0) / radius_;
        originOffset_ += radius_;
        sag_ = g.adapterSagitta(probe.adapter) * micrometresPerMillimetre;
    }
}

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

} // namespace qov::probe
