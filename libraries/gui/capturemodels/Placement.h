#pragma once

// Placement rules shared by the models that put labels and pictograms on the image.

#include <QPointF>
#include <QSizeF>

namespace qov::model {

/// Whether both sides of `size` are greater than zero.
inline bool positive(const QSizeF& size) {
    return size.width() > 0.0 && size.height() > 0.0;
}

/// `wanted`, moved as little as needed so that a box of `half` each way around it stays in
/// [0, extent]; the low edge wins when the box is wider than the extent.
inline double keepWithin(double wanted, double half, double extent) {
    if (wanted < half) {
        return half;
    }
    if (wanted > extent - half) {
        return extent - half;
    }
    return wanted;
}

/// The centre `wanted` of a box of `size`, moved so that the box stays inside `area`.
inline QPointF keepInside(const QPointF& wanted, const QSizeF& size, const QSizeF& area) {
    return {keepWithin(wanted.x(), size.width() / 2, area.width()),
            keepWithin(wanted.y(), size.height() / 2, area.height())};
}

} // namespace qov::model
