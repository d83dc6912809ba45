/*
 * Offers interface sizing and image transforms as const calls that keep no state between them.
 * Button height, label position and tilt are passed on to free functions, while the column count
 * and the flip matrix are worked out here.
 */
#include "gui/screenmodels/Utilities.h"

#include "core/enums/types/FlipEnums.h"
#include "gui/measure/geometry/LabelPlacement.h"
#include "gui/process/overlay/OverlayUnit.h"
#include "gui/screenmodels/TiltMatrix.h"

#include <algorithm>

namespace qov::model {

namespace {

/// round(numerator / divisor), or 0 when the divisor is not positive.
int roundedRatio(double numerator, double divisor) {
    return divisor > 0.0 ? process::nearestInt(numerator / divisor) : 0;
}

} // namespace

Utilities::Utilities(QObject* parent) : QObject(parent) {}

double Utilities::calculateButtonHeight(double screenWidth, double screenHeight,
                                        double pixelDensity) const {
    return process::buttonHeight(screenWidth, screenHeight, pixelDensity);
}

int Utilities::calculateCardColumns(double width, double height, double buttonHeight) const {
    // For 800 x 600 and a button height of 50 the terms are 2, 1 and 1, so 2 columns. At height
    // 210 the second term is 350 / 10 = 35 and the cap of 800 / 50 = 16 applies. At four button
    // heights or less its divisor is not positive, so it counts as 0.
    const int columns =
        std::max({roundedRatio(width, 8.0 * buttonHeight),
                  roundedRatio(7.0 * buttonHeight, height - 4.0 * buttonHeight), 1});
    // The height term grows without bound near four button heights; a card is never
    // narrower than a button.
    return std::min(columns, std::max(1, roundedRatio(width, buttonHeight)));
}

QPointF Utilities::calculateLabelPosition(QPointF startPos, QPointF avoid, double width,
                                          double height, double buttonHeight) const {
    return measure::calculateLabelPosition(startPos, avoid, width, height, buttonHeight);
}

QMatrix4x4 Utilities::calculateRotationMatrix(int flip, double imageWidth,
                                              double imageHeight) const {
    QMatrix4x4 m;
    const bool horizontal = flip == int(Flip::horizontal) || flip == int(Flip::both);
    const bool vertical = flip == int(Flip::vertical) || flip == int(Flip::both);
    if (horizontal) {
        m(0, 0) = -1.0f;
        // The shift maps x to imageWidth - x; without it the mirrored image would lie at negative
        // x.
        m(0, 3) = static_cast<float>(imageWidth);
    }
    if (vertical) {
        m(1, 1) = -1.0f;
        m(1, 3) = static_cast<float>(imageHeight);
    }
    return m;
}

QMatrix4x4 Utilities::calculateRotationMatrix(double rotationX, double rotationY, double imageWidth,
                                              double imageHeight) const {
    return tiltMatrix(rotationX, rotationY, imageWidth, imageHeight);
}

} // namespace qov::model

#include "moc_Utilities.cpp"
