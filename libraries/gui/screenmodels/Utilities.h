#pragma once

// Sizes, card columns, label positions and image transforms for the user interface.

#include <QMatrix4x4>
#include <QObject>
#include <QPointF>

namespace qov::model {

class Utilities : public QObject {
    Q_OBJECT

public:
    explicit Utilities(QObject* parent = nullptr);

    /// The shared button height of a screen of that size and pixel density.
    Q_INVOKABLE double calculateButtonHeight(double screenWidth, double screenHeight,
                                             double pixelDensity) const;
    /// At least 1, at most one column per button height of width.
    Q_INVOKABLE int calculateCardColumns(double width, double height, double buttonHeight) const;
    Q_INVOKABLE QPointF calculateLabelPosition(QPointF startPos, QPointF avoid, double width,
                                               double height, double buttonHeight) const;
    /// Mirrors an image by a `Flip` value; other values give the identity.
    Q_INVOKABLE QMatrix4x4 calculateRotationMatrix(int flip, double imageWidth,
                                                   double imageHeight) const;
    /// `tiltMatrix` of the four values.
    Q_INVOKABLE QMatrix4x4 calculateRotationMatrix(double rotationX, double rotationY,
                                                   double imageWidth, double imageHeight) const;
};

} // namespace qov::model
