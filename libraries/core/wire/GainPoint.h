#pragma once

// A point of a gain curve: gain "v" in dB at depth "d" in mm. Scripts hold gain curves of
// such points and frame tags carry the curve of their frame.

#include "core/meta/Fields.h"

namespace qov::sequence {

struct TGCInfo {
    double v = 0.0;
    double d = 0.0;
};

inline auto qovFields(const TGCInfo*) {
    using namespace meta;
    return fields(field("v", &TGCInfo::v).required().unit(UnitType::dB).range(-140, 140),
                  field("d", &TGCInfo::d).required().unit(UnitType::mm).range(0, 500))
        .flow();
}

bool operator==(const TGCInfo& a, const TGCInfo& b);
bool operator!=(const TGCInfo& a, const TGCInfo& b);

} // namespace qov::sequence
