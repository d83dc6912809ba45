#pragma once

// The pre-scan grid of a stream mapped into image pixels: the scanner geometry of the probe,
// the line metrics of the stream and its line and sample range, and the pixel origin and size.
// Positions go through the scan conversion in µm, then are shifted by the origin and divided
// by the pixel size.

#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"

#include <QLineF>
#include <QPointF>
#include <QVector>

#include <cstdint>

namespace qov {
struct ImageInfo;
}

namespace qov::prescan {

struct OverlayFrame {
    probe::ScannerGeometry geometry;
    Metrics metrics;
    std::uint32_t firstLine = 0;
    std::uint32_t lastLine = 0;
    std::uint32_t firstSample = 0;
    std::uint32_t lastSample = 0;
    QPointF origin;         ///< µm
    double pixelSize = 0.0; ///< µm per pixel

    /// The line at fraction `t` from the first to the last line, from absolute sample s0 to
    /// s1, shallow end first, in pixels.
    QLineF lineSegment(double s0, double s1, double t) const;
};

/// Lines and samples from the stream's region when it has one, else the whole frame (a
/// pulsed-wave stream's samples before its FFT).
OverlayFrame makeOverlayFrame(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                              double pixelSize);

/// The region `roi` among the lines of `metrics`, every line's angle turned by `steer` degrees.
OverlayFrame makeOverlayFrame(const Probe& probe, const Metrics& metrics, const ROI& roi,
                              const QPointF& origin, double steer, double pixelSize);

/// Samples of the probe's face (lens and adapter) at the stream's sampling rate.
double faceSamples(const Probe& probe, double samplingRate, double vsound);

/// 2 × count points: the shallow edge from the first to the last line, then back along the
/// deep edge. Fewer than two points per side give an empty outline.
QVector<QPointF> regionOutline(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                               int count, double pixelSize);

/// The region's first line over its sample range: the pulsed-wave gate.
QLineF regionFirstLine(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                       double pixelSize);

/// The region's first line from the probe's face to `n` samples deeper.
QLineF faceLine(const Probe& probe, const ImageInfo& info, double n, const QPointF& origin,
                double pixelSize);

} // namespace qov::prescan
