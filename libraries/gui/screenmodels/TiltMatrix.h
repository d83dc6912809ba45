#pragma once

#include <QMatrix4x4>

namespace qov {

/// An image of `imageWidth` × `imageHeight` tilted in perspective about its centre lines:
/// `rotationX` turns it about the vertical line, `rotationY` about the horizontal one, both in
/// half turns; the perspective is that of a viewer 1024 units from the plane.
QMatrix4x4 tiltMatrix(double rotationX, double rotationY, double imageWidth, double imageHeight);

} // namespace qov
