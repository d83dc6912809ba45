#pragma once

#include "core/meta/Record.h"

namespace qov::prescan {

/// The steering angle of a mode, in degrees.
struct Steer {
    double angle = 0.0;
};

inline auto qovFields(const Steer*) {
    using namespace meta;
    return fields(
        field("steer", &Steer::angle).required().unit(UnitType::degrees).range(-90.0, 90.0));
}

QOV_RECORD_EQUALITY(Steer)

} // namespace qov::prescan
