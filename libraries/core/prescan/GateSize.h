#pragma once

#include "core/meta/Record.h"

namespace qov::prescan {

/// The length of a Doppler gate, in mm.
struct GateSize {
    double size = 0.0;
};

inline auto qovFields(const GateSize*) {
    using namespace meta;
    return fields(
        field("gate size", &GateSize::size).required().unit(UnitType::mm).range(0.1, 100.0));
}

QOV_RECORD_EQUALITY(GateSize)

} // namespace qov::prescan
