/*
 * Measures a text with the painter's current font and draws it in a padded, rounded box. Drawing
 * calls the measurement itself, so the font must be set on the painter beforehand, and both calls
 * need the same available size to agree.
 */
#include "gui/process/overlay/LabelPainter.h"

#include <QPainter>

namespace qov::process {

namespace {
// Breaks inside a word when the word alone is wider than the available width.
QTextOption centredWrapped() {
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

LabelPainter::LabelPainter(QPainter& painter)
    : LabelPainter(painter, centredWrapped(), Qt::white, QColor(0, 0, 0, 127)) {}

// The painter is kept by reference and must outlive this object.
LabelPainter::LabelPainter(QPainter& painter, const QTextOption& option, const QColor& text,
                           const QColor& box)
    : painter_(painter), option_(option), text_(text), box_(box) {}

LabelSize LabelPainter::measureLabel(const QString& text, const QSizeF& available) const {
    const QRectF bounds =
        painter_.boundingRect(QRectF(0, 0, available.width(), available.height()), text, option_);
    LabelSize size;
    size.textWidth = bounds.width();
    size.textHeight = bounds.height();
    // The padding is a quarter of the text height on each side: a text of 80 × 16 gets a box of 88
    // × 24.
    size.boxWidth = size.textWidth + size.textHeight / 2.0;
    size.boxHeight = 1.5 * size.textHeight;
    return size;
}

void LabelPainter::drawLabel(const QString& text, const QSizeF& available, int anchor, double x,
                             double y) {
    painter_.setPen(Qt::white);
    const LabelSize size = measureLabel(text, available);
    QPointF corner(x, y);
    switch (anchor) {
    case centre:
        corner = QPointF(x - size.boxWidth / 2, y - size.boxHeight / 2);
        break;
    case topCentre:
        corner = QPointF(x - size.boxWidth / 2, y);
        break;
    case bottomCentre:
        corner = QPointF(x - size.boxWidth / 2, y - size.boxHeight);
        break;
    // topLeft and unknown anchors keep (x, y) as the box's upper left corner.
    default:
        break;
    }
    // Serves as both corner radius and text inset, so it must match the padding in measureLabel.
    const double radius = size.textHeight / 4.0;
    painter_.setBrush(box_);
    painter_.setPen(Qt::NoPen);
    painter_.drawRoundedRect(QRectF(corner, QSizeF(size.boxWidth, size.boxHeight)), radius, radius);
    painter_.setPen(text_);
    painter_.drawText(
        QRectF(corner.x() + radius, corner.y() + radius, size.textWidth, size.textHeight), text,
        option_);
}

} // namespace qov::process
