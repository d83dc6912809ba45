/*
 * Describes two independent records whose initialisers supply a usable block even when a script
 * gives no keys. The qovFields overloads bind keys to members with their units and limits, and the
 * section maps hold the blocks by name.
 */
#pragma once

// Element test ("elements") and noise measurement ("noise") blocks of a script. Every key
// may be left out.

#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct ElementTestInfo {
    std::uint8_t threshold = 5; ///< %
    std::uint16_t frames = 25;
    std::uint8_t edge = 1;
    std::uint8_t consecutive = 0;
    std::uint8_t maxThreshold = 15; ///< %
    // Has neither a unit nor an explicit limit in the field list, unlike the two percentage
    // thresholds, so only the 8-bit type bounds it, at 255.
    std::uint8_t noStackThreshold = 30;
};

inline auto qovFields(const ElementTestInfo*) {
    using namespace meta;
    using R = ElementTestInfo;
    // Only upper limits are set, so 0 is accepted for each field; frames is 16 bits wide because
    // its limit of 1000 exceeds 255.
    return fields(field("threshold", &R::threshold).unit(UnitType::percent).max(100),
                  field("frames", &R::frames).max(1000), field("edge", &R::edge).max(10),
                  field("consecutive", &R::consecutive).max(10),
                  field("maxThreshold", &R::maxThreshold).unit(UnitType::percent).max(100),
                  field("noStackThreshold", &R::noStackThreshold));
}

QOV_RECORD_EQUALITY(ElementTestInfo)

using ElementTestSection = std::map<std::string, ElementTestInfo>;

struct NoiseInfo {
    std::uint8_t level = 3; ///< %
    std::uint16_t frames = 50;
};

inline auto qovFields(const NoiseInfo*) {
    using namespace meta;
    using R = NoiseInfo;
    // Unlike the frames of ElementTestInfo, this count has a lower limit of 1, so 0 is out of
    // range.
    return fields(field("level", &R::level).unit(UnitType::percent).max(100),
                  field("frames", &R::frames).range(1, 1000))
        .flow();
}

QOV_RECORD_EQUALITY(NoiseInfo)

using NoiseSection = std::map<std::string, NoiseInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ElementTestInfo);
QOV_META_EXTERN_RECORD(qov::sequence::NoiseInfo);
QOV_META_EXTERN_SECTION(qov::sequence::ElementTestInfo);
QOV_META_EXTERN_SECTION(qov::sequence::NoiseInfo);
