#pragma once

// Automatic contact detection (script section "autocontact"): how often the scanner checks
// for contact, when it lowers its power without one, and the levels it judges contact by.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

/// Every key is required, so the record keeps no defaults of its own.
struct AutoContactInfo {
    std::uint16_t checkingPeriod = 0;    ///< ms
    std::uint16_t lowPowerThreshold = 0; ///< ms
    std::uint16_t framePeriod = 0;       ///< ms
    std::uint8_t dynrange = 0;           ///< dB
    std::uint8_t noisefloor = 0;         ///< dB
    std::uint8_t threshold = 0;          ///< dB
};

/// Blocks by name; image-processing steps of type "autocontact" name them by "id".
using AutoContactSection = std::map<std::string, AutoContactInfo>;

inline auto qovFields(const AutoContactInfo*) {
    using namespace meta;
    using R = AutoContactInfo;
    return fields(
        field("checkingPeriod", &R::checkingPeriod).required().unit(UnitType::ms).range(1, 5000),
        field("lowPowerThreshold", &R::lowPowerThreshold)
            .required()
            .unit(UnitType::ms)
            .range(1000, 20000),
        field("framePeriod", &R::framePeriod).required().unit(UnitType::ms).max(1000),
        field("dynrange", &R::dynrange).required().unit(UnitType::dB).max(100),
        field("noisefloor", &R::noisefloor).required().unit(UnitType::dB).max(100),
        field("threshold", &R::threshold).required().unit(UnitType::dB).max(100));
}

QOV_RECORD_EQUALITY(AutoContactInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::AutoContactInfo);
QOV_META_EXTERN_SECTION(qov::sequence::AutoContactInfo);
