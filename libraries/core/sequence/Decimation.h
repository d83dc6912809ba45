#pragma once

// The decimations and depth window of a receive: RF and envelope decimation in periods of
// the probe's receive clock, the window's depths and the speed of sound.

#include "core/meta/Record.h"

#include <cstdint>

namespace qov::sequence {

struct Decimation {
    std::uint32_t rfdecim = 0;
    std::uint8_t envdecim = 0;
    double startdepth = 0.0; ///< cm
    double enddepth = 0.0;   ///< cm
    double vsound = 1540.0;  ///< m/s
};

inline auto qovFields(const Decimation*) {
    using namespace meta;
    using R = Decimation;
    return fields(field("rfdecim", &R::rfdecim).required().range(1, 128),
                  field("envdecim", &R::envdecim).required().range(1, 128),
                  field("startdepth", &R::startdepth).required().unit(UnitType::cm).range(0, 50),
                  field("enddepth", &R::enddepth).required().unit(UnitType::cm).range(0, 50),
                  field("vsound", &R::vsound).unit(UnitType::mPerS));
}

QOV_RECORD_EQUALITY(Decimation)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::Decimation);
