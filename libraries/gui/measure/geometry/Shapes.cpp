/*
 * Computes the geometry of overlay markers, ticks, arrowheads and dotted outlines without drawing
 * anything. The line shapes are built from points set off at an angle and distance, using Qt's
 * angles in degrees, counter-clockwise from the right. Dotted shapes settle their spacing on
 * construction and then work out each dot on request.
 */
#include "gui/measure/geometry/Shapes.h"

#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qov::measure {

namespace {

QPointF along(const QPointF& from, double angle, double distance) {
    QLineF line(from, from + QPointF(1.0, 0.0));
    line.setAngle(angle);
    line.setLength(distance);
    return line.p2();
}

// Starts a little away from the point so that its centre stays uncovered: with size 40 the stroke
// runs from 2 to 4 pixels out.
QLineF segment(const QPointF& p, double angle, double size) {
    return {along(p, angle, size / 20.0), along(p, angle, size / 10.0)};
}

/// Rounds halves away from zero; saturates for a spacing too small to count.
int roundCount(double v) {
    // Written as a negated test so that NaN also lands here, since lround has no defined result
    // for it or for values out of range.
    if (!(v < static_cast<double>(INT_MAX))) {
        return INT_MAX;
    }
    return static_cast<int>(std::lround(v));
}

} // namespace

double markerSize(double unit, double width, double height) {
    // A quarter of the image caps the size: unit 10 on a 400 by 120 image gives 30, not 40.
    return std::min({4.0 * unit, width / 4.0, height / 4.0});
}

double dotSize(double unit) {
    return std::max(unit / 15.0, 1.0);
}

std::array<QLineF, 4> crossLines(const QPointF& p, double size) {
    return {segment(p, 0, size), segment(p, 90, size), segment(p, 180, size),
            segment(p, 270, size)};
}

std::array<QLineF, 2> tickLines(const QPointF& axisStart, const QPointF& axisEnd, const QPointF& p,
                                double size) {
    const double theta = QLineF(axisStart, axisEnd).angle();
    return {segment(p, theta + 90, size), segment(p, theta + 270, size)};
}

// The barbs open towards the given angle, so the head points the opposite way.
std::array<QLineF, 2> arrowHead(const QPointF& tip, double angle, double size) {
    return {QLineF(tip, along(tip, angle + 20, size / 10.0)),
            QLineF(tip, along(tip, angle - 20, size / 10.0))};
}

DottedLine::DottedLine(const QPointF& a, const QPointF& b, bool ends, double unit)
    : DottedLine(QLineF(a, b), ends, unit) {}

DottedLine::DottedLine(const QLineF& l, bool ends, double unit)
    : line(l), length(l.length()), includeEnds(ends) {
    // Without a positive size there is no spacing to count dots by.
    if (!(unit > 0.0)) {
        count = 0;
        return;
    }
    const int n = roundCount(length / (unit / 3.0));
    // n is the number of gaps. Length 100 and unit 30 give 10 gaps, so 11 dots with the ends and 9
    // without. The sum is done in long long because n may already be INT_MAX, and the clamp turns
    // -1 for a very short line into 0.
    const long long c = static_cast<long long>(n) + (ends ? 1 : -1);
    count = static_cast<int>(std::clamp<long long>(c, 0, INT_MAX));
}

QPointF DottedLine::point(int i) const {
    // Returns early because pointAt() below would divide by a zero length.
    if (line.p1() == line.p2()) {
        return line.p2();
    }
    // A lone dot between included ends has no spacing: it sits at the start.
    if (includeEnds && count == 1) {
        return line.p1();
    }
    const double at = includeEnds ? length * i / (count - 1) : length * (i + 1) / (count + 1);
    return line.pointAt(at / length);
}

// Only the first axis sets the centre and tilt; the second contributes just its length.
EllipseDots::EllipseDots(const QPointF& a1, const QPointF& a2, const QPointF& b1, const QPointF& b2,
                         double unit)
    : a(QLineF(a1, a2).length() / 2.0), b(QLineF(b1, b2).length() / 2.0) {
    // An angle step that puts dots about a third of a unit apart at the mean radius. Semi-axes of
    // 50 and unit 30 give 0.2 radians and 31 dots. On a long, thin ellipse the actual gaps vary.
    step = (unit / 3.0) / ((a + b) / 2.0);
    const QPointF mid = (a1 + a2) / 2.0;
    matrix.translate(static_cast<float>(mid.x()), static_cast<float>(mid.y()));
    // Mapping a point applies this rotation before the translation above. The half turn makes dot
    // 0 fall on a1 rather than a2.
    matrix.rotate(static_cast<float>(180.0 - QLineF(a1, a2).angle()), 0.0f, 0.0f, 1.0f);
}

int EllipseDots::count() const {
    // A size of zero or less gives a step of zero or less: no dots.
    return step > 0.0 ? roundCount(2.0 * M_PI / step) : 0;
}

QPointF EllipseDots::point(int i) const {
    return matrix.map(QPointF(a * std::cos(i * step), b * std::sin(i * step)));
}

} // namespace qov::measure
