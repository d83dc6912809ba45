/*
 * Builds the gate's drawing coordinates by vector arithmetic on a line's direction. The public
 * functions get a vector of a chosen length from direction(), then offset points along it or along
 * its perpendicular (y, -x). A null line yields a zero vector, so the offsets vanish and nothing
 * is divided by a zero length.
 */
#include "core/scanoverlay/GateShapes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qov::prescan {

namespace {

bool isNull(const QLineF& line) {
    // The tolerance scales with the coordinates, so ends that differ only by rounding count as
    // equal far from the origin too; two exact zeros pass as 0 <= 0.
    const auto same = [](double a, double b) {
        return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
    };
    return same(line.x1(), line.x2()) && same(line.y1(), line.y2());
}

/// The direction of `line` scaled to `length`; zero for a null line.
QPointF direction(const QLineF& line, double length) {
    if (isNull(line)) {
        return {};
    }
    const QPointF d = line.p2() - line.p1();
    return d * (length / std::hypot(d.x(), d.y()));
}

} // namespace

QLineF gateOnLine(const QLineF& line, const Quantity& start, const Quantity& end,
                  double pixelSize) {
    if (!start.isConvertibleTo(UnitType::um) || !end.isConvertibleTo(UnitType::um)) {
        return line;
    }
    // A null line has no direction: both ends stay at its point.
    const QPointF unit = direction(line, 1.0);
    const double a = start.valueIn(UnitType::um) / pixelSize;
    const double b = end.valueIn(UnitType::um) / pixelSize;
    return QLineF(line.p1() + unit * a, line.p1() + unit * b);
}

std::array<QLineF, 5> gateLines(const QLineF& doppler, const QLineF& gate, double size) {
    const QPointF d = direction(doppler, size / 4);
    // With a Doppler line pointing down and size 40, d is (0, 10) and across is (10, 0), so each
    // tick is 20 pixels long.
    const QPointF across(d.y(), -d.x());
    return {gate, QLineF(doppler.p1(), gate.p1()), QLineF(gate.p1() - across, gate.p1() + across),
            QLineF(gate.p2() - across, gate.p2() + across), QLineF(gate.p2(), doppler.p2())};
}

std::array<QPointF, 4> angleMarks(const QLineF& gate, double angle, double size) {
    const QPointF v = direction(gate, size / 4);
    const QPointF m = gate.center();
    const auto rotated = [&](const QPointF& p, double degrees) {
        // Counter-clockwise on screen (y down) as QLineF::setAngle counts.
        QTransform t;
        // QTransform applies the last call first: the point is shifted so that m is the origin,
        // turned, then shifted back.
        t.translate(m.x(), m.y());
        t.rotate(-degrees);
        t.translate(-m.x(), -m.y());
        return t.map(p);
    };
    return {rotated(m + 2 * v, angle), rotated(m + 3 * v, angle), rotated(m + 2 * v, angle + 180),
            rotated(m + 3 * v, angle + 180)};
}

QPolygonF segmentBox(const QLineF& segment, double width) {
    const QPointF u = direction(segment, width / 2);
    const QPointF n(u.y(), -u.x());
    const QPointF first = segment.p1() + n - u;
    return QPolygonF(
        {first, segment.p2() + n + u, segment.p2() - n + u, segment.p1() - n - u, first});
}

} // namespace qov::prescan
