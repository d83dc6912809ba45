/*
 * Computes the scheme's white elevation tint.
 */
#include "gui/process/overlay/ColorScheme.h"

#include <algorithm>

namespace qov {

ColorScheme::ColorScheme(QObject* parent) : QObject(parent) {}

QColor ColorScheme::calcTint(int elevation) const {
    QColor tint(255, 255, 255);
    // Elevation 1 gives alpha 0.05244; -3 and below clamp to 0.
    tint.setAlphaF(elevation == 0 ? 0.0 : std::clamp(elevation * 0.01383 + 0.03861, 0.0, 1.0));
    return tint;
}

} // namespace qov

#include "moc_ColorScheme.cpp"
