#pragma once

// Automatic gain of B-mode images (script section "autogain"): the compression it works in,
// the gain it aims at and how fast and how finely it adjusts.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct AutoGainInfo {
    std::uint8_t dynrange = 0;        ///< dB
    std::uint8_t noisefloor = 0;      ///< dB
    double depth = 0;                 ///< cm
    std::uint8_t targetGain = 0;      ///< dB
    std::uint8_t adjustThreshold = 0; ///< dB
    std::uint8_t deadThreshold = 0;   ///< dB
    std::uint8_t strength = 75;       ///< %
    double smooth = 0;
    std::uint8_t median = 0;
    std::uint8_t nfThreshold = 0; ///< dB
    double nfThresholdDepth = 0;  ///< cm
    std::uint8_t gridx = 5;
    std::uint8_t gridy = 5;
    double vsound = 1540; ///< m/s
};

/// Blocks by name; image-processing steps of type "autogain" name them by "id".
using AutoGainSection = std::map<std::string, AutoGainInfo>;

inline auto qovFields(const AutoGainInfo*) {
    using namespace meta;
    using R = AutoGainInfo;
    return fields(
        field("dynrange", &R::dynrange).required().unit(UnitType::dB).max(100),
        field("noisefloor", &R::noisefloor).required().unit(UnitType::dB).max(100),
        field("depth", &R::depth).required().unit(UnitType::cm).range(0, 50),
        field("targetGain", &R::targetGain).required().unit(UnitType::dB).max(100),
        field("adjustThreshold", &R::adjustThreshold).required().unit(UnitType::dB).max(100),
        field("deadThreshold", &R::deadThreshold).required().unit(UnitType::dB).max(100),
        field("strength", &R::strength).unit(UnitType::percent).max(100),
        field("smooth", &R::smooth), field("median", &R::median).max(2),
        field("nfThreshold", &R::nfThreshold).unit(UnitType::dB).max(100),
        field("nfThresholdDepth", &R::nfThresholdDepth).unit(UnitType::cm).range(0, 5),
        field("gridx", &R::gridx).range(1, 25), field("gridy", &R::gridy).range(1, 25),
        field("vsound", &R::vsound).unit(UnitType::mPerS));
}

QOV_RECORD_EQUALITY(AutoGainInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::AutoGainInfo);
QOV_META_EXTERN_SECTION(qov::sequence::AutoGainInfo);
