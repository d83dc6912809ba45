/*
 * Moves the image centre to the origin, tilts the image there and moves it back.
 */
#include "gui/screenmodels/TiltMatrix.h"

#include <QTransform>

namespace qov {

QMatrix4x4 tiltMatrix(double rotationX, double rotationY, double imageWidth, double imageHeight) {
    const auto halfWidth = static_cast<float>(imageWidth * 0.5);
    const auto halfHeight = static_cast<float>(imageHeight * 0.5);
    QMatrix4x4 m;
    m.translate(halfWidth, halfHeight, 0.0f);
    QMatrix4x4 r;
    r.rotate(static_cast<float>(rotationY * -180.0), 1.0f, 0.0f, 0.0f);
    r.rotate(static_cast<float>(rotationX * 180.0), 0.0f, 1.0f, 0.0f);
    // toTransform projects from 1024 units away and drops z, leaving a flat perspective transform.
    m *= QMatrix4x4(r.toTransform(1024.0f));
    m.translate(-halfWidth, -halfHeight, 0.0f);
    return m;
}

} // namespace qov
