#pragma once

// Shapes of a region placed by the operator before it is scanned: the region is given as
// lines and samples of a stream's metrics, every line turned by a steering angle, and its
// samples count from the probe's face. Results in image pixels unless noted.

#include "core/prescan/Metrics.h"
#include "core/prescan/Point.h"
#include "core/prescan/ROI.h"

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <cstdint>

namespace qov {
class InfoMap;
struct Probe;
} // namespace qov

namespace qov::prescan {

/// 2 × count points: the shallow edge from the first to the last line, then back along the
/// deep edge. Fewer than two points per side give an empty outline.
QVector<QPointF> roiOutline(const Probe& probe, const Metrics& metrics, const ROI& roi,
                            const QPointF& origin, int count, double steer, double pixelSize);

/// The region's first line over its sample range.
QLineF roiFirstLine(const Probe& probe, const Metrics& metrics, const ROI& roi,
                    const QPointF& origin, double steer, double pixelSize);

/// The region's first line from the probe's face to `n` samples deeper.
QLineF roiFaceLine(const Probe& probe, const Metrics& metrics, const ROI& roi, double n,
                   const QPointF& origin, double steer, double pixelSize);

/// Samples at `samplingRate` of a line steered `steer` degrees that reaches the depth of the
/// centre stream of `infos`; throws the centre lookup's std::runtime_error without one.
std::int32_t steeredLineSamples(const InfoMap& infos, double samplingRate, double steer);

/// Samples down to `depth` cm below the face: the depth halved, plus a linear adapter's sag
/// on a curved array, rounded up.
std::int32_t samplesForDepth(const Probe& probe, const Metrics& metrics, double depth);

/// The fractional line and absolute sample at an image-plane position in µm, among the
/// lines of `metrics` turned by `steer` degrees.
Point pointToLineSample(const Probe& probe, const Metrics& metrics, const QPointF& point,
                        double steer);

/// A box `width` pixels wide around the steered line from the face to the centre stream's
/// depth.
QPolygonF steeredLineBox(const Probe& probe, const Metrics& metrics, const InfoMap& infos,
                         const ROI& roi, const QPointF& origin, double steer, double pixelSize,
                         double width);

} // namespace qov::prescan
