/*
 * Describes one strain block and the limits its codec works from. The defaults in the struct and
 * the ranges in the field list belong together: a key that is left out keeps its default, so a
 * change to either has to keep the default inside the range.
 */
#pragma once

// Strain elastography blocks of a script ("strain"): window layout, search, filtering and
// display settings of the strain estimate. Every key may be left out.

#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct StrainProcInfo {
    // The upper limit of 256 is one more than a std::uint8_t can hold, so this and windowSize need
    // the wider type.
    std::uint16_t numWindows = 64;
    std::uint16_t windowSize = 52;
    std::uint16_t searchRadius = 30;
    double searchThreshold = 0.5;
    double correlationThreshold = 0.5;
    std::uint16_t fullSearch = 10;
    std::uint8_t fullSearchSpacing = 4;
    std::uint16_t median = 3;
    double motionAmplitude = 10.0;
    std::uint16_t lseSize = 4;
    double strainAmplitude = 1.0;
    double dynamicScaling = 0.0;
    // Unsigned, so the field list sets just an upper limit, 100.
    std::uint8_t noiseFloor = 0; ///< dB
};

inline auto qovFields(const StrainProcInfo*) {
    using namespace meta;
    using R = StrainProcInfo;
    // No field is required, and an empty block is usable because each default passes its limits:
    // numWindows 64 is within 32 to 256, searchRadius 30 within 10 to 50, and dynamicScaling 0.0
    // sits on its lower limit.
    return fields(field("numWindows", &R::numWindows).range(32, 256),
                  field("windowSize", &R::windowSize).range(8, 256),
                  field("searchRadius", &R::searchRadius).range(10, 50),
                  field("searchThreshold", &R::searchThreshold).range(0.0, 1.0),
                  field("correlationThreshold", &R::correlationThreshold).range(0.0, 1.0),
                  field("fullSearch", &R::fullSearch).range(5, 50),
                  field("fullSearchSpacing", &R::fullSearchSpacing).range(1, 10),
                  field("median", &R::median).range(1, 7),
                  field("motionAmplitude", &R::motionAmplitude).range(1.0, 100.0),
                  field("lseSize", &R::lseSize).range(2, 16),
                  field("strainAmplitude", &R::strainAmplitude).range(0.1, 2.0),
                  field("dynamicScaling", &R::dynamicScaling).range(0.0, 5.0),
                  field("noiseFloor", &R::noiseFloor).unit(UnitType::dB).max(100));
}

QOV_RECORD_EQUALITY(StrainProcInfo)

using StrainProcSection = std::map<std::string, StrainProcInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::StrainProcInfo);
QOV_META_EXTERN_SECTION(qov::sequence::StrainProcInfo);
