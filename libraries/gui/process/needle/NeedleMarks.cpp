/*
 * Computes the lines and points of the needle and biopsy marks with free functions that keep no
 * state between calls. The tick functions share one recipe: take the needle's normal at p1, move
 * it to the wanted place, set its length and then centre it. Needle dimensions in mm become pixels
 * on the way, and p2 of the needle is taken as its tip. calcImagingEdge yields the kind of edge
 * that isNeedleClearOfEdge tests a needle against.
 */
#include "gui/process/needle/NeedleMarks.h"

#include "core/scanoverlay/OverlayFrame.h"

#include "core/log/Log.h"
#include "core/log/LogLine.h"
#include "core/scanconvert/ScanGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace qov::process {

namespace detail {

namespace {
// The tolerance is relative, 1e-12 of the smaller magnitude: 1000 and 1000 + 1e-10 count as equal.
// Zero equals only zero, however small the other value is.
bool fuzzyEqual(double a, double b) {
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
} // namespace

bool isNullLine(const QLineF& line) {
    return fuzzyEqual(line.x1(), line.x2()) && fuzzyEqual(line.y1(), line.y2());
}

// Keeps p1 and the direction and moves p2. A null line has no direction to scale and comes back
// unchanged, which also avoids dividing by a length of zero.
QLineF withLength(QLineF line, double length) {
    if (isNullLine(line)) {
        return line;
    }
    const QPointF d = line.p2() - line.p1();
    const double current = std::hypot(d.x(), d.y());
    line.setP2(line.p1() + d * (length / current));
    return line;
}

// Shifts the line back by half its own vector, so the old p1 becomes the middle: (0,0)-(10,0)
// turns into (-5,0)-(5,0). The length must be set before this, because withLength holds p1 fixed
// and would move the middle again.
QLineF centred(const QLineF& line) {
    return line.translated(-(line.p2() - line.p1()) / 2.0);
}

} // namespace detail

namespace {

// A line of zero length gives the zero vector, so offsets along it vanish instead of becoming NaN.
QPointF unit(const QLineF& line) {
    const QPointF d = line.p2() - line.p1();
    const double length = std::hypot(d.x(), d.y());
    return length > 0.0 ? d / length : QPointF();
}

/// The normal at p1: from p1 to p1 + (dy, -dx).
QLineF normalAtStart(const QLineF& line) {
    const QPointF d = line.p2() - line.p1();
    return QLineF(line.p1(), line.p1() + QPointF(d.y(), -d.x()));
}

// Without a size, or with a tip length of 0, the marks that depend on the tip are left out.
bool hasTip(const boost::optional<NeedleSize>& size) {
    return size && size->tip != 0.0;
}

// Callers must have checked that throwDistance is set, as it is dereferenced here. This only logs;
// the mark is still calculated.
void warnShortThrow(const char* function, const NeedleSize& size) {
    if (*size.throwDistance <= size.tip) {
        if (log::isEnabled(log::Level::warn)) {
            // Logged under the public function's name, not this helper's.
            log::LogLine(__FILE__, __LINE__, function, log::Level::warn).stream()
                << "The needle tip length " << size.tip
                << " mm is greater or equal to the throw distance " << *size.throwDistance << " mm";
        }
    }
}

} // namespace

std::array<double, 4> calcNeedleLine(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                     const FrameTag& tag) {
    if (!tag.needle) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    QPointF a = scanconvert::prescanToPhysical(geometry, info, tag.needle->start.line,
                                               tag.needle->start.sample);
    QPointF b = scanconvert::prescanToPhysical(geometry, info, tag.needle->end.line,
                                               tag.needle->end.sample);
    // A larger y is deeper, so after the swap the second point is the deep end. The result stays
    // in µm, whereas the tick functions below expect the needle in pixels.
    if (b.y() < a.y()) {
        std::swap(a, b);
    }
    return {a.x(), a.y(), b.x(), b.y()};
}

boost::optional<QLineF> calcNeedleApertureEnd(const boost::optional<NeedleSize>& size,
                                              const QLineF& needle, double pixelSize,
                                              double tickLength) {
    if (!hasTip(size)) {
        return boost::none;
    }
    // mm times 1000 gives µm, and dividing by µm per pixel gives pixels: a 5 mm tip at 50 µm per
    // pixel is 100 pixels.
    const double tipPixels = size->tip * 1000.0 / pixelSize;
    const QPointF e = unit(needle);
    QLineF normal = normalAtStart(needle);
    if (size->throwDistance) {
        warnShortThrow("calcNeedleApertureEnd", *size);
        // With a throw, the tick lies where the opening ends after the throw. A 20 mm throw and a
        // 5 mm tip at 50 µm per pixel put it 400 - 100 = 300 pixels beyond p2. Without a throw it
        // lies 100 pixels behind p2.
        normal.translate(needle.p2() - needle.p1() +
                         e * (*size->throwDistance * 1000.0 / pixelSize - tipPixels));
    } else {
        normal.translate(needle.p2() - needle.p1() - e * tipPixels);
    }
    return detail::centred(detail::withLength(normal, tickLength));
}

boost::optional<QLineF> calcNeedleApertureStart(const boost::optional<NeedleSize>& size,
                                                const QLineF& needle, double pixelSize,
                                                double tickLength) {
    if (!hasTip(size) || size->aperture == 0.0) {
        return boost::none;
    }
    auto end = calcNeedleApertureEnd(size, needle, pixelSize, tickLength);
    if (!end) {
        return boost::none;
    }
    // Measured back from the end tick: a 15 mm aperture at 50 µm per pixel moves it 300 pixels
    // towards p1. Reusing the end tick keeps both parallel and equally long.
    return end->translated(-unit(needle) * (size->aperture * 1000.0 / pixelSize));
}

boost::optional<std::vector<QPointF>> calcNeedleThrowEnd(const boost::optional<NeedleSize>& size,
                                                         const QLineF& needle, double pixelSize,
                                                         double tickLength) {
    if (!hasTip(size) || !size->throwDistance) {
        return boost::none;
    }
    warnShortThrow("calcNeedleThrowEnd", *size);
    const double throwPixels = *size->throwDistance * 1000.0 / pixelSize;
    // The base sits at the same place as the end tick of calcNeedleApertureEnd, and the apex one
    // tip length further: 300 and 400 pixels beyond p2 for a 20 mm throw, a 5 mm tip and 50 µm per
    // pixel.
    const double base = throwPixels - size->tip * 1000.0 / pixelSize;
    const QPointF e = unit(needle);
    QLineF normal = normalAtStart(needle);
    normal.translate(needle.p2() - needle.p1() + e * base);
    normal = detail::centred(detail::withLength(normal, tickLength));
    const QPointF apex = needle.p2() + e * throwPixels;
    // The apex is listed twice so that the points pair up into two separate segments.
    return std::vector<QPointF>{normal.p1(), apex, apex, normal.p2()};
}

std::vector<QPointF> calcNeedleTipArrow(const QLineF& needle, double arrowSize) {
    // The arrowhead is as wide as it is long: a size of 10 starts the strokes 10 pixels behind the
    // tip and 5 pixels to either side.
    const QPointF base = needle.p2() - unit(needle) * arrowSize;
    QLineF normal = normalAtStart(needle);
    normal.translate(base - needle.p1());
    normal = detail::centred(detail::withLength(normal, arrowSize));
    return {normal.p1(), needle.p2(), needle.p2(), normal.p2()};
}

bool isNeedleClearOfEdge(const QLineF& needle, const QLineF& edge, double pixelSize,
                         double errorMargin) {
    if (detail::isNullLine(needle) || detail::isNullLine(edge) || pixelSize == 0.0) {
        return false;
    }
    QPointF crossing;
    // Both lines count as endless here, so the crossing may lie beyond the ends of the needle or
    // of the edge.
    needle.intersects(edge, &crossing);
    return errorMargin * 1000.0 / pixelSize < QLineF(needle.p2(), crossing).length();
}

QLineF extendToBottom(const QLineF& line, double height) {
    // For (0,0)-(10,20) and height 100 the slope is 2, so x = 10 - (20 - 100) / 2 = 50. A vertical
    // line has an infinite slope, which makes the quotient 0 and keeps x.
    const double slope = (line.y1() - line.y2()) / (line.x1() - line.x2());
    return QLineF(line.p2(), QPointF(line.x2() - (line.y2() - height) / slope, height));
}

QLineF startTick(const QLineF& line, double size) {
    return detail::centred(detail::withLength(normalAtStart(line), 6.0 * size));
}

QLineF endTick(const QLineF& line, double size) {
    QLineF normal = normalAtStart(line);
    normal.translate(line.p2() - line.p1());
    return detail::centred(detail::withLength(normal, 6.0 * size));
}

QPolygonF imagingAreaOutline(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                             double pixelSize, int perSide) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(pixelSize > 0.0)) {
        return {};
    }
    return QPolygonF(prescan::regionOutline(probe, info, origin, perSide, pixelSize));
}

QLineF calcImagingEdge(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                       const QSizeF& size, double pixelSize) {
    const QPolygonF frame({QPointF(0, 0), QPointF(size.width(), 0),
                           QPointF(size.width(), size.height()), QPointF(0, size.height())});
    // Two points per side reduce the outline to four corners, so each side is one straight edge
    // before it is clipped to the picture.
    QPolygonF visible = imagingAreaOutline(probe, info, origin, pixelSize, 2).intersected(frame);
    // Qt closes the polygons it returns; the repeated first point would make the closing
    // edge null, and a null edge clears no needle.
    if (visible.size() > 1 && visible.isClosed()) {
        visible.removeLast();
    }
    // The null line returned here makes isNeedleClearOfEdge answer false.
    if (visible.size() < 2) {
        return {};
    }
    // Angles in degrees that count as slanted. Edges within 5 degrees of horizontal or vertical
    // are left out, among them the picture's own borders: 80 counts, 88 does not.
    static const double slanted[][2] = {{5, 85}, {95, 175}, {185, 265}, {275, 355}};
    // The loop starts at the second point and so does not visit the closing edge. That edge is the
    // first candidate whatever its angle, and a slanted edge must be longer to replace it.
    QLineF chosen(visible.back(), visible.front());
    for (int i = 1; i < visible.size(); ++i) {
        const QLineF edge(visible[i - 1], visible[i]);
        const double angle = edge.angle();
        const bool isSlanted =
            std::any_of(std::begin(slanted), std::end(slanted), [angle](const double* range) {
                return angle > range[0] && angle < range[1];
            });
        if (isSlanted && edge.length() > chosen.length()) {
            chosen = edge;
        }
    }
    return chosen;
}

std::vector<QLineF> calcBiopsyLanes(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                    const QPointF& origin, double pixelSize) {
    if (pixelSize == 0.0 || !info.biopsy) {
        return {};
    }
    constexpr double pi = 3.14159265358979323846;
    constexpr double k = 1000.0; // mm to µm
    const double angle = info.biopsy->angle * pi / 180.0;
    const double depth = scanconvert::imagingDepth(geometry, info);
    const double x = k * info.biopsy->xOrigin;
    const double y = k * info.biopsy->yOrigin;
    // Half the width goes to either side of the guide's origin. With angle 0, a 2 mm width and 50
    // µm per pixel, the lanes start 20 pixels left and right of it.
    const double h = k * info.biopsy->width / 2.0;
    // The angle is measured from the vertical: a lane goes down by the imaging depth and sideways
    // by depth times its tangent, so at 45 degrees both are equal. The work is done in µm, and
    // each point becomes pixels last.
    const auto lane = [&](double offset) {
        const double sx = x + std::cos(angle) * offset;
        const double sy = y + std::sin(angle) * offset;
        return QLineF((sx - origin.x()) / pixelSize, (sy - origin.y()) / pixelSize,
                      (sx + depth * std::tan(angle) - origin.x()) / pixelSize,
                      (depth + sy - origin.y()) / pixelSize);
    };
    const QLineF first = lane(h);
    const QLineF second = lane(-h);
    return {first, second, QLineF(first.p1(), second.p1())};
}

} // namespace qov::process
