#pragma once

// Heart-rate detection on B-mode images (script section "autohr"): the analysis grid, how
// many frames it looks at and how often it reports.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct AutoHeartRateInfo {
    std::uint8_t axialGridSize = 10;
    std::uint8_t latGridSize = 4;
    std::uint16_t framesToAnalyze = 120;
    std::uint8_t scaleFactor = 50; ///< %
    double dftMagThresh = 0;
    double updateInterval = 2;      ///< s
    std::uint32_t minStillTime = 0; ///< ms
    std::uint8_t filter = 0;
    std::uint8_t minFrameRate = 18;
    bool debug = false;
};

/// Blocks by name; image-processing steps of type "autohr" name them by "id".
using AutoHeartRateSection = std::map<std::string, AutoHeartRateInfo>;

inline auto qovFields(const AutoHeartRateInfo*) {
    using namespace meta;
    using R = AutoHeartRateInfo;
    return fields(field("axialGridSize", &R::axialGridSize).range(1, 25),
                  field("latGridSize", &R::latGridSize).range(1, 25),
                  field("framesToAnalyze", &R::framesToAnalyze).max(1000),
                  field("scaleFactor", &R::scaleFactor).unit(UnitType::percent).max(100),
                  field("dftMagThresh", &R::dftMagThresh).range(0, 1000),
                  field("updateInterval", &R::updateInterval).unit(UnitType::s).range(0, 60),
                  field("minStillTime", &R::minStillTime).unit(UnitType::ms).max(10000),
                  field("filter", &R::filter), field("minFrameRate", &R::minFrameRate),
                  field("debug", &R::debug));
}

QOV_RECORD_EQUALITY(AutoHeartRateInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::AutoHeartRateInfo);
QOV_META_EXTERN_SECTION(qov::sequence::AutoHeartRateInfo);
