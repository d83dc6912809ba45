/*
 * Turns a planned region into image shapes by way of a steered OverlayFrame, and converts depths
 * to sample counts. Region samples start at the probe's face, so the outline and first line add
 * faceSamples to reach the absolute samples that lineSegment expects. steeredLineBox chains the
 * pieces: steeredLineSamples gives the length, roiFaceLine the segment and segmentBox the polygon
 * around it.
 */
#include "core/scanoverlay/RoiShapes.h"

#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/scanoverlay/GateShapes.h"
#include "core/scanoverlay/OverlayFrame.h"
#include "core/table/Rounding.h"
#include "core/units/Conversion.h"

#include <cmath>

namespace qov::prescan {

QVector<QPointF> roiOutline(const Probe& probe, const Metrics& metrics, const ROI& roi,
                            const QPointF& origin, int count, double steer, double pixelSize) {
    // Below two points per side the fraction i / (count - 1) would divide by zero or the size
    // would be unusable.
    if (count < 2) {
        return {};
    }
    const OverlayFrame frame = makeOverlayFrame(probe, metrics, roi, origin, steer, pixelSize);
    const double k = faceSamples(probe, metrics.samplingRate, metrics.vsound);
    QVector<QPointF> points(2 * count);
    for (int i = 0; i < count; ++i) {
        const QLineF segment = frame.lineSegment(frame.firstSample + k, frame.lastSample + k,
                                                 static_cast<double>(i) / (count - 1));
        points[i] = segment.p1();
        points[2 * count - 1 - i] = segment.p2();
    }
    return points;
}

QLineF roiFirstLine(const Probe& probe, const Metrics& metrics, const ROI& roi,
                    const QPointF& origin, double steer, double pixelSize) {
    const OverlayFrame frame = makeOverlayFrame(probe, metrics, roi, origin, steer, pixelSize);
    const double k = faceSamples(probe, metrics.samplingRate, metrics.vsound);
    return frame.lineSegment(k + frame.firstSample, k + frame.lastSample, 0.0);
}

QLineF roiFaceLine(const Probe& probe, const Metrics& metrics, const ROI& roi, double n,
                   const QPointF& origin, double steer, double pixelSize) {
    const OverlayFrame frame = makeOverlayFrame(probe, metrics, roi, origin, steer, pixelSize);
    const double f = faceSamples(probe, metrics.samplingRate, metrics.vsound);
    return frame.lineSegment(f, f + n, 0.0);
}

std::int32_t steeredLineSamples(const InfoMap& infos, double samplingRate, double steer) {
    const ImageInfo& centre = infos.centerFrame();
    const double radians = steer * units::conversionFactor(UnitType::degrees, UnitType::rad);
    // The ratio of rates keeps the depth the same, and the cosine lengthens the slanted path. 1300
    // samples at rate 20, wanted at rate 40 and 60 degrees, become 1300 * 40 / (20 * 0.5) = 5200.
    const double n =
        centre.size.samplesPerLine * samplingRate / (centre.samplingRate * std::cos(radians));
    return table::roundSaturated<std::int32_t>(n);
}

std::int32_t samplesForDepth(const Probe& probe, const Metrics& metrics, double depth) {
    // The factors bring centimetres and millimetres to µm. Without sag, a depth of 4 gives 20000
    // µm, which at 1540 and rate 20 is 519.5 samples, rounded up to 520.
    const double microns =
        10000.0 * depth * 0.5 + 1000.0 * probe.geometry.adapterSagitta(probe.adapter);
    const double samples = 2.0 * microns / metrics.vsound * metrics.samplingRate;
    return table::roundSaturated<std::int32_t>(std::ceil(samples));
}

Point pointToLineSample(const Probe& probe, const Metrics& metrics, const QPointF& point,
                        double steer) {
    // The point stays in µm, so neither an image origin nor a pixel size enters here.
    return scanconvert::pointToLineSample(probe::ScannerGeometry(probe), metrics, point, steer);
}

QPolygonF steeredLineBox(const Probe& probe, const Metrics& metrics, const InfoMap& infos,
                         const ROI& roi, const QPointF& origin, double steer, double pixelSize,
                         double width) {
    const double n = steeredLineSamples(infos, metrics.samplingRate, steer);
    return segmentBox(roiFaceLine(probe, metrics, roi, n, origin, steer, pixelSize), width);
}

} // namespace qov::prescan
