#pragma once

// The envelope sampling rate of a stream's lines.

#include "core/meta/Record.h"

namespace qov::prescan {

struct SamplingRate {
    double samplingRate = 0.0; ///< MHz
};

inline auto qovFields(const SamplingRate*) {
    using namespace meta;
    return fields(field("sampling rate", &SamplingRate::samplingRate).unit(UnitType::MHz));
}

QOV_RECORD_EQUALITY(SamplingRate)

} // namespace qov::prescan
