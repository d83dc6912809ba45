/*
 * Describes one record that serves both image kinds, with its YAML mapping. No key is required, so
 * the initialisers in the struct are the effective settings of an empty block, and changing one
 * changes every script that leaves that key out. The qovFields overload attaches limits to the
 * integer settings and units to the percentages, while the floating-point settings carry neither.
 */
#pragma once

// Speckle smoothing and edge enhancement of B-mode and colour-flow images (script sections
// "enhance" and "cfienhance", which share the record).

#include "core/enums/types/ImageEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct EnhanceInfo {
    bool enabled = true;
    std::uint8_t weight = 50;             ///< %
    std::uint8_t scale = 50;              ///< %
    // Optional so that a missing key stays distinct from an explicit 0; code that reads it has to
    // handle the unset state.
    boost::optional<std::uint8_t> scalev; ///< %
    std::uint8_t filterin = 0;
    std::uint8_t filterout = 0;
    // Signed and 16 bits wide, like brightness, because the accepted range of -500 to 500 does not
    // fit in 8 bits; the initial 0 is its midpoint.
    std::int16_t contrast = 0;
    std::int16_t brightness = 0;
    double gamma = 1.0;
    std::uint8_t iterations = 1;
    double speckleSize = 0.1;
    double anisSmoothGain = 2.0;
    double isoSmoothGain = 0.0;
    double edgeContinuity = 0.5;
    double edgeDiffusion = 4.0;
    double edgeGain = 0.0;
    double negEdgeSaturation = 0.0;
    double negEdgeFactor = 1.0;
    double posEdgeSaturation = 0.0;
    double posEdgeFactor = 1.0;
    double tmax = 28.23;
    // Accepted up to 10, whereas the kernel of EdgeInfo stops at 6, so a number valid here may be
    // out of range there.
    std::uint8_t kernel = 2;
    // Starts from a named type and may be left out, unlike the required output of CfiProcInfo.
    CfiType cfitype = CfiType::velocity;
    std::uint8_t signScale = 50; ///< %
    std::uint8_t signFilter = 0;
    std::uint8_t velocity = 0; ///< %
};

/// Blocks by name; image-processing steps of type "enhance" (or "cfienhance") name them by
/// "id".
using EnhanceSection = std::map<std::string, EnhanceInfo>;

inline auto qovFields(const EnhanceInfo*) {
    using namespace meta;
    using R = EnhanceInfo;
    // Limits apply to each field separately. The three filter numbers share a maximum of 24, and
    // iterations accepts only 1 or 2, so 0 cannot be used to switch the step off; enabled is the
    // separate flag.
    return fields(
        field("enabled", &R::enabled), field("weight", &R::weight).unit(UnitType::percent).max(100),
        field("scale", &R::scale).unit(UnitType::percent).max(100),
        field("scalev", &R::scalev).unit(UnitType::percent).max(100),
        field("filterin", &R::filterin).max(24), field("filterout", &R::filterout).max(24),
        field("contrast", &R::contrast).range(-500, 500),
        field("brightness", &R::brightness).range(-500, 500), field("gamma", &R::gamma),
        field("iterations", &R::iterations).range(1, 2), field("speckleSize", &R::speckleSize),
        field("anisSmoothGain", &R::anisSmoothGain), field("isoSmoothGain", &R::isoSmoothGain),
        field("edgeContinuity", &R::edgeContinuity), field("edgeDiffusion", &R::edgeDiffusion),
        field("edgeGain", &R::edgeGain), field("negEdgeSaturation", &R::negEdgeSaturation),
        field("negEdgeFactor", &R::negEdgeFactor),
        field("posEdgeSaturation", &R::posEdgeSaturation),
        field("posEdgeFactor", &R::posEdgeFactor), field("tmax", &R::tmax),
        field("kernel", &R::kernel).max(10), field("cfitype", &R::cfitype),
        field("signScale", &R::signScale).unit(UnitType::percent).max(100),
        field("signFilter", &R::signFilter).max(24),
        field("velocity", &R::velocity).unit(UnitType::percent).max(100));
}

QOV_RECORD_EQUALITY(EnhanceInfo)

} // namespace qov::sequence

// Both script sections use this one record type, so a single pair of extern lines, matched in
// EnhanceInfo.cpp, covers them.
QOV_META_EXTERN_RECORD(qov::sequence::EnhanceInfo);
QOV_META_EXTERN_SECTION(qov::sequence::EnhanceInfo);
