#pragma once

// Where the samples of a pre-scan image lie in front of the transducer, the extent of the
// imaged region, and the scan conversion that fits a region into a view. Positions are in
// µm, x across the array and y downwards from the image origin.

#include "core/display/ScanConvert.h"
#include "core/image/ImageInfo.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/Point.h"
#include "core/probe/ScannerGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace qov {
struct Probe;
}

namespace qov::scanconvert {

/// The physical position of a fractional line and a sample counted from the image's
/// first stored sample.
QPointF samplePosition(const probe::ScannerGeometry& geometry, const ImageInfo& info, double line,
                       double sample);
inline QPointF prescanToPhysical(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                 double line, double sample) {
    return samplePosition(geometry, info, line, sample);
}

/// The fractional line and the absolute sample (delay included) at a position, among the
/// lines the metrics describe with their angles turned by `angleOffset` degrees. A position
/// above the array surface gives a negative sample.
prescan::Point pointToLineSample(const probe::ScannerGeometry& geometry,
                                 const prescan::Metrics& metrics, const QPointF& position,
                                 double angleOffset);

/// The inverse of `samplePosition` for an image whose lines are evenly spaced: the sample
/// is counted from the image's first stored sample.
prescan::Point pointToPrescan(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                              const QPointF& position);

/// The stored region of interest, or the whole image.
prescan::ROI imageRegion(const ImageInfo& info);

/// The bounding rectangle of the region's outline, cut at `depth` cm when it is positive.
/// Behind a flat adapter it holds the middle line's end as drawn, at the depth asked.
QRectF regionOutline(const probe::ScannerGeometry& geometry, const ImageInfo& info, double depth);
QRectF regionOutline(const Probe& probe, const ImageInfo& info, double depth);
QRectF probeRegionOutline(const Probe& probe, const ImageInfo& info, double depth);

/// One scan line between two absolute sample counts (delay included).
struct LineSegment {
    QPointF start;
    QPointF end;
    /// Samples the ends move by where the array lies below an adapter's face.
    double startShift = 0.0;
    double endShift = 0.0;
};

LineSegment lineSegmentAtAngle(const probe::ScannerGeometry& geometry, double samplingRate,
                               double angle, double element, double startSample, double endSample,
                               double vsound);

/// The depth of the region's bottom centre, less the adapter's sag.
double bottomDepth(const probe::ScannerGeometry& geometry, const ImageInfo& info);
inline double imagingDepth(const probe::ScannerGeometry& geometry, const ImageInfo& info) {
    return bottomDepth(geometry, info);
}

/// The larger of the region's top width and its width divided by 1 (view value above 160)
/// or 2.
double minimumWidth(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                    const QRectF& region, double view);

/// The scan conversion whose view shows the rectangle's full height, its width centred.
ScanConvert fitRect(const QRectF& rect, const QSizeF& view);
ScanConvert fitRegion(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                      const QSizeF& view, double depth);
inline ScanConvert fitRegion(const QRectF& rect, const QSizeF& view) {
    return fitRect(rect, view);
}

} // namespace qov::scanconvert
