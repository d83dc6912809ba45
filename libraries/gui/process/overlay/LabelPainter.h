#pragma once

// Text in a translucent box with rounded corners, placed by one of four anchors.

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

class QPainter;

namespace qov::process {

struct LabelSize {
    double textWidth = 0.0;
    double textHeight = 0.0;
    double boxWidth = 0.0;
    double boxHeight = 0.0;
};

class LabelPainter {
public:
    enum Anchor { centre = 0, topLeft = 1, topCentre = 2, bottomCentre = 3 };

    /// White text on black at alpha 127, centred and wrapped.
    explicit LabelPainter(QPainter& painter);
    LabelPainter(QPainter& painter, const QTextOption& option, const QColor& text,
                 const QColor& box);

    LabelSize measureLabel(const QString& text, const QSizeF& available) const;
    void drawLabel(const QString& text, const QSizeF& available, int anchor, double x, double y);

private:
    QPainter& painter_;
    QTextOption option_;
    QColor text_;
    QColor box_;
};

} // namespace qov::process
