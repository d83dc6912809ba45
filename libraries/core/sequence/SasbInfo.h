#pragma once

// Synthetic-aperture beamforming settings of a script ("sasb"): neighbouring lines combine
// around the transmit focus as a virtual source below the transition depth.

#include "core/enums/types/WindowEnums.h"
#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct SasbInfo {
    double transition = 0.0;  ///< mm
    double focus = 0.0;       ///< mm
    double vsound = 1540.0;   ///< m/s
    double shallowFreq = 0.0; ///< MHz; 0: the frame's frequency
    double deepFreq = 0.0;    ///< MHz; 0: the frame's frequency
    WindowType window = WindowType::hamming;
    bool weight = true; ///< normalise by the root of the sum of squares, else by the sum
    bool fineDelays = false;
};

inline auto qovFields(const SasbInfo*) {
    using namespace meta;
    using R = SasbInfo;
    return fields(
        field("transition", &R::transition).required().unit(UnitType::mm).range(0.0, 500.0),
        field("focus", &R::focus).required().unit(UnitType::mm).range(0.0, 500.0),
        field("vsound", &R::vsound).unit(UnitType::mPerS),
        field("shallowFreq", &R::shallowFreq).unit(UnitType::MHz).range(0.0, 60.0),
        field("deepFreq", &R::deepFreq).unit(UnitType::MHz).range(0.0, 60.0),
        field("window", &R::window), field("weight", &R::weight),
        field("fineDelays", &R::fineDelays));
}

QOV_RECORD_EQUALITY(SasbInfo)

using SasbSection = std::map<std::string, SasbInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::SasbInfo);
QOV_META_EXTERN_SECTION(qov::sequence::SasbInfo);
