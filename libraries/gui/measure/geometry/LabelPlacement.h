#pragma once

// Where a measurement's label goes, and the lines of an annotation arrow.

#include <QLineF>
#include <QPointF>

#include <array>

namespace qov::measure {

/// The top-left corner of a label placed beyond `start`, away from `avoid`.
QPointF calculateLabelPosition(const QPointF& start, const QPointF& avoid, double width,
                               double height, double buttonHeight);

/// Shaft, stem, first barb and second barb of an arrow from tail to tip.
std::array<QLineF, 4> arrowLines(const QPointF& tail, const QPointF& tip, double head);
inline std::array<QLineF, 4> annotationArrow(const QPointF& tail, const QPointF& tip, double head) {
    return arrowLines(tail, tip, head);
}

} // namespace qov::measure
