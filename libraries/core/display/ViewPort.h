#pragma once

// The displayed depth window, in µm: its top and bottom depth and the lateral position of
// its centre line.

#include "core/meta/Record.h"

namespace qov {

struct ViewPort {
    double top = 0.0;
    double bottom = 0.0;
    double horizontalOffset = 0.0;
};

inline auto qovFields(const ViewPort*) {
    using namespace meta;
    using R = ViewPort;
    return fields(field("top", &R::top).required().unit(UnitType::um).range(-1e6, 1e6),
                  field("bottom", &R::bottom).required().unit(UnitType::um).range(-1e6, 1e6),
                  field("horizontal offset", &R::horizontalOffset)
                      .required()
                      .unit(UnitType::um)
                      .range(-1e6, 1e6));
}

inline bool operator==(const ViewPort& a, const ViewPort& b) {
    return a.top == b.top && a.bottom == b.bottom && a.horizontalOffset == b.horizontalOffset;
}
inline bool operator!=(const ViewPort& a, const ViewPort& b) {
    return !(a == b);
}

} // namespace qov
