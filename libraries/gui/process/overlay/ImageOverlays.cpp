/*
 * Builds the parts of a colour bar: an outline fitted into a rectangle, a polygon filled with an
 * image, and the texts for the two ends. The outline can serve as the polygon to fill, because the
 * image is stretched to whatever box the polygon has. The texts depend on the image's data type
 * and colour settings alone, not on the geometry.
 */
#include "gui/process/overlay/ImageOverlays.h"

#include "core/units/Conversion.h"

#include <QBrush>
#include <QCoreApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace qov::process {

QPolygonF colourBarOutline(const QRectF& rect) {
    static const QPointF corners[] = {{0, 0}, {0, 64}, {24, 64}, {24, 0}};
    // The tighter side sets the scale: a 100 × 32 rectangle allows min(100, 12) / 24 = 0.5, so the
    // bar is 12 × 32.
    const double s = std::min(rect.width(), rect.height() * 24.0 / 64.0) / 24.0;
    QPolygonF outline;
    for (const QPointF& corner : corners) {
        outline << QPointF(rect.x() + rect.width() / 2 + s * (corner.x() - 12),
                           rect.y() + rect.height() / 2 + s * (corner.y() - 32));
    }
    return outline;
}

void fillWithImage(QPainter& painter, const QPolygonF& polygon, const QImage& image, bool turned) {
    // Set before the early return, so the painter is left without a pen even when nothing is
    // drawn.
    painter.setPen(Qt::NoPen);
    if (polygon.isEmpty() || image.isNull()) {
        return;
    }
    const QRectF box = polygon.boundingRect();
    const double g = turned ? -1.0 : 1.0;
    QTransform transform;
    transform.translate(box.center().x(), box.center().y());
    transform.scale(g * box.width() / image.width(), g * box.height() / image.height());
    // Applied to the image first: it moves the image's middle to the origin, so that the scaling,
    // and the half turn made by two negative factors, act about the centre.
    transform.translate(-image.width() / 2.0, -image.height() / 2.0);
    QBrush brush(image);
    brush.setTransform(transform);
    painter.setBrush(brush);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    painter.setBrush(Qt::NoBrush);
}

LegendLabels legendLabels(const ImageInfo& info) {
    if (!info.map) {
        return {};
    }
    if (info.type == DataType::colorPreScan && info.color) {
        const ColorInfo& color = *info.color;
        if (color.type != CfiType::velocity) {
            // Without a velocity scale the upper end shows the prf and the lower end stays empty.
            return {quantityText(Quantity(color.prf, UnitType::kHz), UnitType::kHz), QString()};
        }
        if (color.txFrequency <= 0.0) {
            return {}; // no "inf cm/s" from a description without a transmit frequency
        }
        // A colour line is sampled at the prf, so the largest shift shown unaliased is prf / 2
        // and the aliasing velocity c × (prf / 2) / (2 f0); m/s from m/s, kHz and MHz.
        const double v = info.vsound * color.prf * 1e3 / (4.0 * color.txFrequency * 1e6);
        // With 1540 m/s, a prf of 5 kHz and 5 MHz, v is 0.385 m/s, so the ends read 38.5 and -38.5
        // cm/s; an inverted map swaps the signs.
        const double sign = info.map->mapInvert ? -1.0 : 1.0;
        return {quantityText(Quantity(sign * v, UnitType::mPerS), UnitType::cmPerS),
                quantityText(Quantity(-sign * v, UnitType::mPerS), UnitType::cmPerS)};
    }
    if (info.type == DataType::strainPreScan) {
        return {QCoreApplication::translate("strain imaging", "S",
                                            "S = Soft, in the context of elastography"),
                QCoreApplication::translate("strain imaging", "H",
                                            "H = Hard, in the context of elastography")};
    }
    return {};
}

QString quantityText(const Quantity& quantity, UnitType unit) {
    return QStringLiteral("%1 %2")
        .arg(quantity.valueIn(unit), 0, 'f', 1)
        .arg(QString::fromStdString(units::unitText(unit)));
}

} // namespace qov::process
