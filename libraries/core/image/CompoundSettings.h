#pragma once

// How the images of one set, taken at several steering angles, are compounded into one.

#include "core/meta/Record.h"

#include <tuple>

namespace qov {

struct CompoundSettings {
    /// Weight of the images after the first.
    double weight = 1.0;
    /// Shape of the S-curve law.
    double exponent = 1.0;
    /// Below -0.5 the S-curve law, above 1.5 the logarithmic law, else a linear blend factor.
    double blend = 2.0;
    double lowScale = 0.05;
    double highScale = 0.125;
};

inline auto qovFields(const CompoundSettings*) {
    using namespace meta;
    using R = CompoundSettings;
    return fields(field("weight", &R::weight).range(0.0, 1.0),
                  field("exponent", &R::exponent).range(0.1, 10.0),
                  field("blend", &R::blend).range(-1.0, 2.0),
                  field("low scale", &R::lowScale).range(0.0, 1.0),
                  field("high scale", &R::highScale).range(0.0, 1.0));
}

QOV_RECORD_EQUALITY(CompoundSettings)

} // namespace qov
