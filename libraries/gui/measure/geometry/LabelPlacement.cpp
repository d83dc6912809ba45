/*
 * Works out where a label sits beside a measured point and which lines make up an arrow. Both are
 * plain geometry on the arguments, with degenerate input handled so that no direction is taken
 * from a zero-length line.
 */
#include "gui/measure/geometry/LabelPlacement.h"

#include <algorithm>
#include <cmath>

namespace qov::measure {

namespace {

// The relative test can't succeed when one side is zero, so that case uses an absolute tolerance.
bool fuzzyEqual(double a, double b) {
    if (a == 0.0 || b == 0.0) {
        return std::abs(a - b) <= 1e-12;
    }
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Sets the length while keeping the start and direction, so it can also lengthen a line. A
// zero-length line has no direction and is returned as it is.
QLineF shortened(QLineF line, double length) {
    if (line.length() > 0.0) {
        line.setLength(length);
    }
    return line;
}

} // namespace

QPointF calculateLabelPosition(const QPointF& start, const QPointF& avoid, double width,
                               double height, double buttonHeight) {
    QPointF away = avoid;
    if (fuzzyEqual(start.x(), away.x()) && fuzzyEqual(start.y(), away.y())) {
        // Moving the avoided point down gives a direction to work with and puts the label above
        // the start.
        away.ry() += 10.0;
    }
    const QPointF d = start - away;
    const double length = std::hypot(d.x(), d.y());
    // Start (100, 100), avoid (100, 200), a 60 by 20 label and button height 30 give centre (100,
    // 80) and corner (70, 70).
    const QPointF centre(start.x() + d.x() / length * (width / 2 + buttonHeight / 3),
                         start.y() + d.y() / length * (height / 2 + buttonHeight / 3));
    return centre - QPointF(width / 2, height / 2);
}

std::array<QLineF, 4> arrowLines(const QPointF& tail, const QPointF& tip, double head) {
    const QLineF whole(tail, tip);
    // For an arrow shorter than the head, the shaft shrinks to a point at the tail while the stem
    // keeps its full head length and runs past the tail.
    const QLineF shaft = shortened(whole, std::max(whole.length() - head, 0.0));
    const QLineF back(tip, tail);
    const QLineF stem = shortened(back, head);
    QLineF first = shortened(back, head / 2);
    QLineF second = first;
    if (first.length() > 0.0) {
        first.setAngle(first.angle() - 30.0);
        second.setAngle(second.angle() + 30.0);
    }
    return {shaft, stem, first, second};
}

} // namespace qov::measure
