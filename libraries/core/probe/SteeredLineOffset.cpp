#include "core/prescan/Metrics.h"
#include "core/probe/Probe.h"

#include <cmath>

namespace qov::probe {

double Geometry::steeredLineOffset(const prescan::Metrics& metrics, double sample,
                                   double steer) const {
    if (type != Type::linear || metrics.lineDensity < 2) {
        return 0.0;
    }
    const double spacing = std::abs(pitch * (metrics.lastElement - metrics.firstElement) /
                                    (metrics.lineDensity - 1.0));
    if (spacing == 0.0 || !std::isfinite(spacing)) {
        return 0.0;
    }
    // One-way depth in µm: the round trip of `sample` periods at the sampling rate.
    const double depth = sample / metrics.samplingRate * metrics.vsound * 0.5;
    constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
    return depth * std::tan(steer * radiansPerDegree) / spacing;
}

} // namespace qov::probe
