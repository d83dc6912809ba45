#pragma once

// The colour bar beside colour and strain images: its outline, its filling with the colour
// map and the texts at its two ends.

#include "core/image/ImageInfo.h"
#include "core/units/Quantity.h"

#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <utility>

class QPainter;

namespace qov::process {

/// Texts for the upper and the lower end of the bar; either may be empty.
using LegendLabels = std::pair<QString, QString>;

/// The largest 24 : 64 bar that fits the rectangle, centred.
QPolygonF colourBarOutline(const QRectF& rect);

/// Fills the polygon with the image stretched over its bounding box; `turned` turns the
/// image by 180 degrees.
void fillWithImage(QPainter& painter, const QPolygonF& polygon, const QImage& image, bool turned);

LegendLabels legendLabels(const ImageInfo& info);

/// The value in `unit` with one decimal, a blank and the unit's name: "38.5 cm/s".
QString quantityText(const Quantity& quantity, UnitType unit);

} // namespace qov::process
