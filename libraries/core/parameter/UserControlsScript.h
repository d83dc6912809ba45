/*
 * Defines a small record whose field list ties each member to its parameter name and bounds.
 */
#pragma once

// The user controls that the scanner script reads: fractions without unit.

#include "core/meta/Record.h"

namespace qov {

struct UserControlsScript {
    bool dynamicRangeEnabled = false;
    double cfiGain = 0.0;
    double dynamicRange = 0.0;
    double strainOpacity = 0.0;
};

inline auto qovFields(const UserControlsScript*) {
    using namespace meta;
    using R = UserControlsScript;
    // The parameter names are separate strings, so renaming a member does not change them, while
    // editing a string changes which parameter is read. The flag has no range.
    return fields(field("dynamicRangeEnabled", &R::dynamicRangeEnabled).required(),
                  field("cfiGain", &R::cfiGain).required().range(0.0, 1.0),
                  field("dynamicRange", &R::dynamicRange).required().range(0.0, 1.0),
                  field("strainOpacity", &R::strainOpacity).required().range(0.0, 1.0));
}

QOV_RECORD_EQUALITY(UserControlsScript)

} // namespace qov
