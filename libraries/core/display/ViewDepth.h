#pragma once

// How deep the displayed image reaches, in cm.

#include "core/meta/Record.h"

namespace qov {

struct ViewDepth {
    double viewDepth = 0.0;
};

inline auto qovFields(const ViewDepth*) {
    using namespace meta;
    return fields(
        field("view depth", &ViewDepth::viewDepth).required().unit(UnitType::cm).range(0, 50));
}

QOV_RECORD_EQUALITY(ViewDepth)

} // namespace qov
