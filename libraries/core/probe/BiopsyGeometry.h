#pragma once

// Where a biopsy guide leads the needle: the guide's origin and width, and the angle of its
// path. Probe definitions and image descriptions carry the same record.

#include "core/meta/Record.h"

#include <tuple>

namespace qov {

struct BiopsyGeometry {
    double xOrigin = 0.0; ///< mm
    double yOrigin = 0.0; ///< mm
    double width = 0.0;   ///< mm
    double angle = 0.0;   ///< degrees
};

inline auto qovFields(const BiopsyGeometry*) {
    using namespace meta;
    using R = BiopsyGeometry;
    return fields(field("x origin", &R::xOrigin).required().unit(UnitType::mm),
                  field("y origin", &R::yOrigin).required().unit(UnitType::mm),
                  field("width", &R::width).required().unit(UnitType::mm),
                  field("angle", &R::angle).required().unit(UnitType::degrees))
        .flow();
}

QOV_RECORD_EQUALITY(BiopsyGeometry)

} // namespace qov
