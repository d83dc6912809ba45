#pragma once

// A measurement of a capture and an annotation of one of its views, as the picture
// renderers read them. Points are physical (a length or a time and a value).

#include "core/units/Quantity.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <vector>

namespace qov::exam {

struct PhysicalPoint {
    Quantity x;
    Quantity y;
};

struct Primitive {
    int kind = 0; ///< 0 to 7
    QString label;
    std::vector<PhysicalPoint> points;
};

struct Measurement {
    std::int64_t id = 0;
    std::vector<Primitive> primitives;
};

struct Annotation {
    QString text;
    QSizeF size; ///< of the text box, viewport pixels
    PhysicalPoint anchor;
    std::vector<PhysicalPoint> targets;
};

} // namespace qov::exam
