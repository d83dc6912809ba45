#pragma once

// The scanner's power supply ("power"); also sent alone by the "set power supply parameters"
// request, whose replies are checked with meta::checkRanges.

#include "core/meta/Record.h"

#include <cstdint>

namespace qov::sequence {

struct PowerSupplyInfo {
    double vpp = 10.0;                  ///< V
    double vnn = 10.0;                  ///< V, positive like vpp
    std::uint16_t powerSyncFreq0 = 300; ///< kHz
    std::uint16_t powerSyncFreq1 = 300; ///< kHz
    std::uint16_t powerSyncFreq2 = 300; ///< kHz
    double freqOffset = 0.0;            ///< %
    bool disablePowerBuf = true;
};

inline auto qovFields(const PowerSupplyInfo*) {
    using namespace meta;
    using R = PowerSupplyInfo;
    return fields(field("vpp", &R::vpp).unit(UnitType::V).range(10.0, 40.0),
                  field("vnn", &R::vnn).unit(UnitType::V).range(10.0, 40.0),
                  field("powerSyncFreq0", &R::powerSyncFreq0).unit(UnitType::kHz).max(1200),
                  field("powerSyncFreq1", &R::powerSyncFreq1).unit(UnitType::kHz).max(400),
                  field("powerSyncFreq2", &R::powerSyncFreq2).unit(UnitType::kHz).max(750),
                  field("freqOffset", &R::freqOffset).unit(UnitType::percent).range(-10.67, 9.33),
                  field("disablePowerBuf", &R::disablePowerBuf));
}

QOV_RECORD_EQUALITY(PowerSupplyInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::PowerSupplyInfo);
