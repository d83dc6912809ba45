/*
 * Converts between line and sample numbers and positions in µm, and builds on that the region's
 * outline, the drawn line segments and the fit into a view. Element positions come in the array's
 * own frame; subtracting originOffset() from y gives image coordinates, and the reverse mapping
 * adds it back first. Depths run along a line as round-trip sample counts that include the image's
 * delay. An outline is the box around points on the region's outer and middle lines, which
 * fitRegion() then scales to the view.
 */
#include "core/scanconvert/ScanGeometry.h"

#include "core/probe/Probe.h"
#include "core/sequence/Depth.h"
#include "core/sequence/ProbeFunctions.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qov::scanconvert {

namespace {
// Kept as the scanner computes it, so that positions agree to the last bit.
constexpr double degreesToRadians = 0.017453292519944444;
// Both constants follow from π taken as 3.14159265359, so they undo each other; a more exact π in
// just one of them would break that.
constexpr double radiansToDegrees = 57.29577951307855;
} // namespace

QPointF samplePosition(const probe::ScannerGeometry& geometry, const ImageInfo& info, double line,
                       double sample) {
    const double element = info.interpolateRxElement(line);
    const double angle = info.interpolateAngle(line);
    // The delay is part of the path: at 40 MHz and 1540 m/s a sample is 19.25 µm, so sample 100
    // after a delay of 10 lies 110 × 19.25 = 2117.5 µm along the line.
    const double d =
        sequence::samplesToDepth(info.delaySamples + sample, info.samplingRate, info.vsound);
    const auto p = geometry.elementPosition(element);
    // Steering is relative to the element's normal, so on a curved array equal angles still fan
    // out.
    const double phi = angle * degreesToRadians + geometry.elementAngle(element);
    return {p.first + d * std::sin(phi), p.second - geometry.originOffset() + d * std::cos(phi)};
}

prescan::Point pointToLineSample(const probe::ScannerGeometry& geometry,
                                 const prescan::Metrics& metrics, const QPointF& position,
                                 double angleOffset) {
    const double offset = geometry.originOffset();
    // The lines as they are steered, so that the line found is read against the angles it
    // was found among.
    prescan::Metrics steered = metrics;
    steered.firstAngle += angleOffset;
    steered.lastAngle += angleOffset;
    const probe::LineThrough line = geometry.lineThrough(
        position.x(), position.y() + offset, steered.firstElement, steered.lastElement,
        steered.firstAngle * degreesToRadians, steered.lastAngle * degreesToRadians);
    const double steering =
        (line.direction - geometry.elementAngle(line.element)) * radiansToDegrees;
    const double dx = position.x() - line.position.first;
    const double dy = position.y() - (line.position.second - offset);
    const double distance = std::sqrt(dx * dx + dy * dy);
    prescan::Point p;
    p.line = probe::positionToLine(steered, line.element, steering);
    p.sample = sequence::roundTripTime(line.above ? -distance : distance, metrics.samplingRate,
                                       metrics.vsound);
    return p;
}

prescan::Point pointToPrescan(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                              const QPointF& position) {
    const double last = static_cast<double>(info.size.numberOfLines) - 1.0;
    prescan::Metrics m;
    m.lineDensity = info.size.numberOfLines;
    m.samplingRate = info.samplingRate;
    m.firstAngle = info.interpolateAngle(0.0);
    m.lastAngle = info.interpolateAngle(last);
    m.firstElement = info.interpolateRxElement(0.0);
    m.lastElement = info.interpolateRxElement(last);
    m.vsound = info.vsound;
    prescan::Point p = pointToLineSample(geometry, m, position, 0.0);
    // The metrics carry no delay, so the sample found is absolute until here.
    p.sample -= info.delaySamples;
    return p;
}

prescan::ROI imageRegion(const ImageInfo& info) {
    if (info.roi) {
        return *info.roi;
    }
    prescan::ROI r;
    // Both ends are inclusive, so the image needs at least one line and one sample.
    r.endLine = info.size.numberOfLines - 1;
    r.endSample = info.size.samplesPerLine - 1;
    return r;
}

QRectF regionOutline(const probe::ScannerGeometry& geometry, const ImageInfo& info, double depth) {
    const prescan::ROI r = imageRegion(info);
    const double mid =
        static_cast<double>(static_cast<std::uint32_t>(r.startLine + r.endLine)) * 0.5;
    // The sagitta goes from µm to cm and extends the rows: 10000 µm and 5 cm ask for 6 cm. Without
    // a depth the rows end at the region's last sample.
    const double rows =
        depth > 0 ? static_cast<double>(sequence::depthToSamples(geometry.sag() * 0.0001 + depth,
                                                                 info.samplingRate, info.vsound))
                  : static_cast<double>(r.endSample) + 1.0;
    const double first = r.startLine;
    const double last = r.endLine;
    const double bottom = rows - 1.0;
    const auto at = [&](double line, double sample) {
        return samplePosition(geometry, info, line, sample);
    };
    QPolygonF outline;
    if (geometry.sag() > 0) {
        // Lines fanned through the flat face end above the middle line, which is drawn to
        // its last sample less the sagitta: the depth asked.
        const LineSegment middle = lineSegmentAtAngle(
            geometry, info.samplingRate, info.interpolateAngle(mid), info.interpolateRxElement(mid),
            info.delaySamples, info.delaySamples + bottom, info.vsound);
        outline << at(mid, 0) << at(last, bottom) << at(first, bottom) << middle.end;
    } else {
        outline << at(first, 0) << at(mid, 0) << at(last, 0) << at(last, bottom) << at(mid, bottom)
                << at(first, bottom);
    }
    return outline.boundingRect();
}

QRectF regionOutline(const Probe& probe, const ImageInfo& info, double depth) {
    return regionOutline(probe::ScannerGeometry(probe), info, depth);
}

QRectF probeRegionOutline(const Probe& probe, const ImageInfo& info, double depth) {
    return regionOutline(probe, info, depth);
}

LineSegment lineSegmentAtAngle(const probe::ScannerGeometry& geometry, double samplingRate,
                               double angle, double element, double startSample, double endSample,
                               double vsound) {
    const auto p = geometry.elementPosition(element);
    const double y = p.second - geometry.originOffset();
    const double phi = angle * degreesToRadians + geometry.elementAngle(element);
    LineSegment s;
    if (geometry.sag() > 0) {
        // Distance along the line from the element to the level of the array's middle, so cos(phi)
        // must not be 0. With t = 2000 µm and a sagitta of 10000 µm the start moves 2000 µm deeper
        // and the end 8000 µm back, which shortens the line by the sagitta; from t = 10000 µm on,
        // the end stays put.
        const double t = (geometry.radius() - geometry.originOffset() - y) / std::cos(phi);
        s.startShift = sequence::roundTripTime(t, samplingRate, vsound);
        s.endShift =
            -sequence::roundTripTime(std::max(geometry.sag() - t, 0.0), samplingRate, vsound);
    }
    const double d1 = sequence::samplesToDepth(startSample + s.startShift, samplingRate, vsound);
    const double d2 = sequence::samplesToDepth(endSample + s.endShift, samplingRate, vsound);
    s.start = {p.first + d1 * std::sin(phi), y + d1 * std::cos(phi)};
    s.end = {p.first + d2 * std::sin(phi), y + d2 * std::cos(phi)};
    return s;
}

double bottomDepth(const probe::ScannerGeometry& geometry, const ImageInfo& info) {
    const prescan::ROI r = imageRegion(info);
    const double mid =
        static_cast<double>(static_cast<std::uint32_t>(r.startLine + r.endLine)) * 0.5;
    return samplePosition(geometry, info, mid, r.endSample).y() - geometry.sag();
}

double minimumWidth(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                    const QRectF& region, double view) {
    const double last = static_cast<double>(info.size.numberOfLines) - 1.0;
    // Taken over the whole image's outer lines, even when a region is stored; abs() covers a last
    // line left of the first.
    const double top = std::abs(samplePosition(geometry, info, last, 0).x() -
                                samplePosition(geometry, info, 0, 0).x());
    return std::max(top, region.width() / (view > 160 ? 1.0 : 2.0));
}

ScanConvert fitRect(const QRectF& rect, const QSizeF& view) {
    ScanConvert s;
    // Height alone sets the scale, so view.height() must not be 0. A 40 × 80 rectangle in a 200 ×
    // 200 view gives 0.4 per pixel and 80 across, so x starts 20 left of the rectangle; a narrow
    // view cuts both sides instead.
    s.pixelSize = rect.height() / view.height();
    s.originX = rect.x() - (view.width() * s.pixelSize - rect.width()) / 2.0;
    s.originY = rect.y() - (view.height() * s.pixelSize - rect.height()) / 2.0;
    return s;
}

ScanConvert fitRegion(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                      const QSizeF& view, double depth) {
    return fitRect(regionOutline(geometry, info, depth), view);
}

} // namespace qov::scanconvert
