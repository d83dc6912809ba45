#pragma once

// The pulsed-wave gate drawn over an image: the gate placed on its Doppler line, the line
// with the gate's end ticks, and the angle-correction marks. Lines in pixels.

#include "core/units/Quantity.h"

#include <QLineF>
#include <QPointF>
#include <QPolygonF>

#include <array>

namespace qov::prescan {

/// The part of `line` from `start` to `end` measured from its first point; the line as it
/// is when either quantity is not a length or the line is null.
QLineF gateOnLine(const QLineF& line, const Quantity& start, const Quantity& end, double pixelSize);

/// The gate, the Doppler line above it, the ticks across its two ends (length size / 2,
/// square to the Doppler line) and the Doppler line below it.
std::array<QLineF, 5> gateLines(const QLineF& doppler, const QLineF& gate, double size);

/// Two short strokes either side of the gate's middle at the corrected flow angle
/// (degrees, counter-clockwise).
std::array<QPointF, 4> angleMarks(const QLineF& gate, double angle, double size);

/// A closed box (five points, the first repeated) around `segment`, `width` across and
/// reaching width / 2 past either end.
QPolygonF segmentBox(const QLineF& segment, double width);

} // namespace qov::prescan
