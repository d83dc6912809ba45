#pragma once

// One point of a depth gain curve. Scripts name such curves (sequence/GainCurves.h) and
// every frame tag carries the curve of its frame, so the point sits below both.

#include "core/meta/Record.h"

namespace qov::sequence {

struct TGCInfo {
    double v = 0.0; ///< dB
    double d = 0.0; ///< mm
};

inline auto qovFields(const TGCInfo*) {
    using namespace meta;
    using R = TGCInfo;
    return fields(field("v", &R::v).required().unit(UnitType::dB).range(-140.0, 140.0),
                  field("d", &R::d).required().unit(UnitType::mm).range(0.0, 500.0))
        .flow();
}

QOV_RECORD_EQUALITY(TGCInfo)

} // namespace qov::sequence
