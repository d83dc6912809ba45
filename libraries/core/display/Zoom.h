#pragma once

// How far a view is magnified (in %) and shifted (in µm).

#include "core/meta/Record.h"

namespace qov {

struct Zoom {
    double zoom = 0.0;
    double displacementX = 0.0;
    double displacementY = 0.0;
};

inline auto qovFields(const Zoom*) {
    using namespace meta;
    using R = Zoom;
    return fields(
        field("zoom", &R::zoom).required().unit(UnitType::percent).range(0.01, 10000.0),
        field("displacement x", &R::displacementX).required().unit(UnitType::um).range(-1e6, 1e6),
        field("displacement y", &R::displacementY).required().unit(UnitType::um).range(-1e6, 1e6));
}

QOV_RECORD_EQUALITY(Zoom)

} // namespace qov
