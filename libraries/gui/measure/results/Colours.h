#pragma once

// The colours in which rendered captures draw measurement tools and annotations.

#include <QColor>

namespace qov::measure {

inline QColor measurementColor() {
    return QColor(0, 255, 0);
}

inline QColor annotationColor() {
    return QColor(255, 255, 0);
}

} // namespace qov::measure
