/*
 * Maps lines and samples of a scan to image pixels. Both makeOverlayFrame overloads fill an
 * OverlayFrame, one from a recorded stream and one from given metrics and a region; lineSegment
 * then interpolates angle and element for a line, asks the scan conversion for the segment in µm
 * and converts it to pixels. The region functions build a frame from the stream and differ in the
 * absolute samples they pass: the stream's delay plus its sample range, or the probe's face plus a
 * length.
 */
#include "core/scanoverlay/OverlayFrame.h"

#include "core/image/ImageInfo.h"
#include "core/scanconvert/ScanGeometry.h"

namespace qov::prescan {

namespace {

/// Evenly spaced from the first to the last line; a single line takes the first value.
double acrossLines(double first, double last, std::uint32_t lines, double line) {
    return lines < 2 ? first : first + (last - first) / (lines - 1.0) * line;
}

} // namespace

QLineF OverlayFrame::lineSegment(double s0, double s1, double t) const {
    // The line may be fractional. The subtraction is done in double, so a last line below the
    // first gives a negative step instead of wrapping as unsigned.
    const double line =
        static_cast<double>(firstLine) + (static_cast<double>(lastLine) - firstLine) * t;
    const double angle =
        acrossLines(metrics.firstAngle, metrics.lastAngle, metrics.lineDensity, line);
    const double element =
        acrossLines(metrics.firstElement, metrics.lastElement, metrics.lineDensity, line);
    const auto segment = scanconvert::lineSegmentAtAngle(geometry, metrics.samplingRate, angle,
                                                         element, s0, s1, metrics.vsound);
    return QLineF((segment.start - origin) / pixelSize, (segment.end - origin) / pixelSize);
}

OverlayFrame makeOverlayFrame(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                              double pixelSize) {
    OverlayFrame frame{probe::ScannerGeometry(probe), {}, 0, 0, 0, 0, origin, pixelSize};
    Metrics& m = frame.metrics;
    m.lineDensity = info.size.numberOfLines;
    m.samplingRate = info.samplingRate;
    m.vsound = info.vsound;
    // Only the outer two entries are read; lineSegment interpolates between them. Without entries
    // the angles and elements keep their initial values.
    if (!info.lines.empty()) {
        m.firstAngle = info.lines.front().angle;
        m.lastAngle = info.lines.back().angle;
        m.firstElement = info.lines.front().rxElement;
        m.lastElement = info.lines.back().rxElement;
    }
    // The region takes precedence, even for a pulsed-wave stream. Its bounds are inclusive, as are
    // those of the whole frame below.
    if (info.roi) {
        frame.firstLine = info.roi->startLine;
        frame.lastLine = info.roi->endLine;
        frame.firstSample = info.roi->startSample;
        frame.lastSample = info.roi->endSample;
    } else {
        const std::uint32_t samples =
            info.pwDoppler ? info.pwDoppler->samplesBeforeFft : info.size.samplesPerLine;
        frame.lastLine = info.size.numberOfLines > 0 ? info.size.numberOfLines - 1 : 0;
        frame.lastSample = samples > 0 ? samples - 1 : 0;
    }
    return frame;
}

OverlayFrame makeOverlayFrame(const Probe& probe, const Metrics& metrics, const ROI& roi,
                              const QPointF& origin, double steer, double pixelSize) {
    OverlayFrame frame{probe::ScannerGeometry(probe),
                       metrics,
                       roi.startLine,
                       roi.endLine,
                       roi.startSample,
                       roi.endSample,
                       origin,
                       pixelSize};
    // Adding the same angle to both ends turns every interpolated line by that angle, as the
    // spacing between lines is unchanged.
    frame.metrics.firstAngle += steer;
    frame.metrics.lastAngle += steer;
    return frame;
}

double faceSamples(const Probe& probe, double samplingRate, double vsound) {
    // Twice the distance because the sound travels there and back. The units cancel with vsound in
    // m/s, which is µm per µs, and the rate in MHz: 3000 µm at 1540 and 20 is about 77.9 samples.
    const double microns = 1000.0 * probe.geometry.lensOffset(probe.adapter);
    return 2.0 * microns / vsound * samplingRate;
}

QVector<QPointF> regionOutline(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                               int count, double pixelSize) {
    if (count < 2) {
        return {};
    }
    const OverlayFrame frame = makeOverlayFrame(probe, info, origin, pixelSize);
    const double k = info.delaySamples;
    QVector<QPointF> points(2 * count);
    for (int i = 0; i < count; ++i) {
        const QLineF segment = frame.lineSegment(frame.firstSample + k, frame.lastSample + k,
                                                 static_cast<double>(i) / (count - 1));
        // Filling from both ends closes the outline without crossing: with count 32, i = 0 sets
        // points 0 and 63, and i = 31 sets points 31 and 32.
        points[i] = segment.p1();
        points[2 * count - 1 - i] = segment.p2();
    }
    return points;
}

QLineF regionFirstLine(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                       double pixelSize) {
    const OverlayFrame frame = makeOverlayFrame(probe, info, origin, pixelSize);
    const double k = info.delaySamples;
    return frame.lineSegment(k + frame.firstSample, k + frame.lastSample, 0.0);
}

QLineF faceLine(const Probe& probe, const ImageInfo& info, double n, const QPointF& origin,
                double pixelSize) {
    const OverlayFrame frame = makeOverlayFrame(probe, info, origin, pixelSize);
    // The face replaces the stream's delay as the starting sample, and the frame's sample range is
    // not used; only its first line matters here.
    const double f = faceSamples(probe, info.samplingRate, info.vsound);
    return frame.lineSegment(f, f + n, 0.0);
}

} // namespace qov::prescan
