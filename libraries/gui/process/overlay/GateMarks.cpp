/*
 * Turns a spectral stream's gate and beam into line segments by preparing arguments for the
 * prescan geometry functions and reshaping their results.
 */
#include "gui/process/overlay/GateMarks.h"

#include "core/scanoverlay/GateShapes.h"
#include "core/scanoverlay/OverlayFrame.h"

#include <algorithm>

namespace qov::process {

QLineF gateSegment(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                   double pixelSize) {
    return prescan::regionFirstLine(probe, info, origin, pixelSize);
}

QLineF dopplerLine(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                   double pixelSize, double depth) {
    // The echo travels down and back, hence the factor 2: 15400 µm at 1540 m/s takes 20 µs, which
    // a samplingRate of 40 turns into 800 samples. A negative depth counts as 0.
    const double samples = 2.0 * std::max(depth, 0.0) / info.vsound * info.samplingRate;
    return prescan::faceLine(probe, info, samples, origin, pixelSize);
}

QLineF resizeGate(const QLineF& doppler, const QLineF& gate, const GateSize& size,
                  double pixelSize) {
    // Both ends must be lengths, since one depth alone does not place a gate.
    if (!size.top.isConvertibleTo(UnitType::um) || !size.bottom.isConvertibleTo(UnitType::um)) {
        return gate;
    }
    return prescan::gateOnLine(doppler, size.top, size.bottom, pixelSize);
}

std::array<QLineF, 5> gateMarks(const QLineF& doppler, const QLineF& gate, double unit) {
    return prescan::gateLines(doppler, gate, unit);
}

std::array<QLineF, 2> angleMarks(double angle, const QLineF& gate, double unit) {
    // The four points come as two pairs, each the ends of one stroke.
    const auto p = prescan::angleMarks(gate, angle, unit);
    return {QLineF(p[0], p[1]), QLineF(p[2], p[3])};
}

} // namespace qov::process
