#pragma once

// The geometry behind the needle and biopsy guide marks of a capture picture: lines in
// output pixels, needle dimensions in mm, scan geometry in µm and the pixel size in µm per
// pixel.

#include "core/image/FrameTag.h"
#include "core/image/ImageInfo.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <boost/optional/optional.hpp>

#include <array>
#include <vector>

namespace qov::process {

/// The detected needle of a frame in µm (x1, y1, x2, y2), its shallower end first; zeros
/// when the frame has none.
std::array<double, 4> calcNeedleLine(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                     const FrameTag& tag);

/// The tick across the needle where the side opening ends.
boost::optional<QLineF> calcNeedleApertureEnd(const boost::optional<NeedleSize>& size,
                                              const QLineF& needle, double pixelSize,
                                              double tickLength);
/// The tick where the side opening starts, one aperture behind its end.
boost::optional<QLineF> calcNeedleApertureStart(const boost::optional<NeedleSize>& size,
                                                const QLineF& needle, double pixelSize,
                                                double tickLength);
/// The triangle N.p1, P, P, N.p2 whose apex P is the tip after the throw.
boost::optional<std::vector<QPointF>> calcNeedleThrowEnd(const boost::optional<NeedleSize>& size,
                                                         const QLineF& needle, double pixelSize,
                                                         double tickLength);
/// The two strokes of an arrowhead at the needle's p2.
std::vector<QPointF> calcNeedleTipArrow(const QLineF& needle, double arrowSize);

/// True when the needle's tip lies farther than the margin from where it meets the edge.
bool isNeedleClearOfEdge(const QLineF& needle, const QLineF& edge, double pixelSize,
                         double errorMargin);

/// From p2 to where the line reaches y = height.
QLineF extendToBottom(const QLineF& line, double height);
/// Normals at p1 and p2, 6 × size long and centred.
QLineF startTick(const QLineF& line, double size);
QLineF endTick(const QLineF& line, double size);

/// The outline of a stream's imaged area in output pixels: `perSide` points along the
/// shallow edge from the first to the last line, then as many back along the deep edge.
QPolygonF imagingAreaOutline(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                             double pixelSize, int perSide);

/// The longest slanted side of the visible imaging area, or the closing edge when no
/// slanted side is longer.
QLineF calcImagingEdge(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                       const QSizeF& size, double pixelSize);

/// The guide's two lane lines and the cap between their starts, in pixels; empty without a
/// guide or with pixel size 0.
std::vector<QLineF> calcBiopsyLanes(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                    const QPointF& origin, double pixelSize);

namespace detail {
bool isNullLine(const QLineF& line);
QLineF withLength(QLineF line, double length);
QLineF centred(const QLineF& line);
} // namespace detail

} // namespace qov::process
