#pragma once

// Motion detection (script section "automotion"): the image scale it analyses and its
// threshold and sensitivity.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct AutoMotionInfo {
    std::uint8_t scale = 0; ///< %
    std::uint8_t threshold = 0;
    std::uint8_t sensitivity = 0;
    bool debug = false;
};

/// Blocks by name; image-processing steps of type "automotion" name them by "id".
using AutoMotionSection = std::map<std::string, AutoMotionInfo>;

inline auto qovFields(const AutoMotionInfo*) {
    using namespace meta;
    using R = AutoMotionInfo;
    return fields(field("scale", &R::scale).required().unit(UnitType::percent).max(100),
                  field("threshold", &R::threshold).required(),
                  field("sensitivity", &R::sensitivity).required(), field("debug", &R::debug))
        .flow();
}

QOV_RECORD_EQUALITY(AutoMotionInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::AutoMotionInfo);
QOV_META_EXTERN_SECTION(qov::sequence::AutoMotionInfo);
