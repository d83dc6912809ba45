/*
 * Offers overlay shapes as plain lines and dot positions, leaving pens and painting to the caller.
 * Fixed shapes come back as arrays from free functions, while dotted ones are objects asked for
 * one point at a time.
 */
#pragma once

// The small shapes measurement overlays are drawn from, sized for the output image.

#include <QLineF>
#include <QMatrix4x4>
#include <QPointF>

#include <array>

namespace qov::measure {

double markerSize(double unit, double width, double height);
// Never below 1, so dots stay visible at small units.
double dotSize(double unit);

std::array<QLineF, 4> crossLines(const QPointF& point, double size);
std::array<QLineF, 2> tickLines(const QPointF& axisStart, const QPointF& axisEnd,
                                const QPointF& point, double size);
std::array<QLineF, 2> arrowHead(const QPointF& tip, double angle, double size);

inline std::array<QLineF, 4> crossMarker(const QPointF& point, double size) {
    return crossLines(point, size);
}
inline std::array<QLineF, 2> endTick(const QPointF& axisStart, const QPointF& axisEnd,
                                     const QPointF& point, double size) {
    return tickLines(axisStart, axisEnd, point, size);
}

// Call point() with indexes from 0 to count - 1. The length and count are worked out once in the
// constructor, so changing line or includeEnds afterwards leaves them out of step.
struct DottedLine {
    DottedLine(const QPointF& a, const QPointF& b, bool includeEnds, double unit);
    DottedLine(const QLineF& line, bool includeEnds, double unit);

    QPointF point(int index) const;

    QLineF line;
    double length = 0.0;
    int count = 0;
    bool includeEnds = false;
};

struct EllipseDots {
    EllipseDots(const QPointF& a1, const QPointF& a2, const QPointF& b1, const QPointF& b2,
                double unit);

    int count() const;
    QPointF point(int index) const;

    double a = 0.0;
    double b = 0.0;
    // Radians between neighbouring dots; count() and point() both depend on it.
    double step = 0.0;
    QMatrix4x4 matrix;
};

using DottedEllipse = EllipseDots;

} // namespace qov::measure
