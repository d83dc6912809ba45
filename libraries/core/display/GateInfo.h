#pragma once

// The vertical range of a spectrum strip: the value at its upper edge, then at its lower edge.

#include "core/meta/Record.h"
#include "core/units/Quantity.h"

namespace qov {

struct GateInfo {
    Quantity top;
    Quantity bottom;
};

/// Both edges keep the units their parameters carry.
inline auto qovFields(const GateInfo*) {
    using namespace meta;
    return fields(field("top", &GateInfo::top).required(),
                  field("bottom", &GateInfo::bottom).required());
}

inline bool operator==(const GateInfo& a, const GateInfo& b) {
    return a.top == b.top && a.bottom == b.bottom;
}
inline bool operator!=(const GateInfo& a, const GateInfo& b) {
    return !(a == b);
}

} // namespace qov
