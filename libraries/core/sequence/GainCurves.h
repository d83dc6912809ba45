#pragma once

// Gain curves of a script: named lists of points. "tgc" and "dtgc" give gain over depth,
// "lgc" gain over angle and "tgcmax" the maximum gain over angle. Frame tags carry the
// depth curve of their frame too.

#include "core/image/TgcPoint.h"
#include "core/meta/Record.h"

#include <map>
#include <string>
#include <vector>

namespace qov::sequence {

struct LateralGainInfo {
    double v = 0.0; ///< dB
    double a = 0.0; ///< degrees
};

inline auto qovFields(const LateralGainInfo*) {
    using namespace meta;
    using R = LateralGainInfo;
    return fields(field("v", &R::v).required().unit(UnitType::dB).range(-140.0, 140.0),
                  field("a", &R::a).required().unit(UnitType::degrees).range(-90.0, 90.0))
        .flow();
}

QOV_RECORD_EQUALITY(LateralGainInfo)

struct TgcMaxInfo {
    double v = 0.0; ///< dB
    double a = 0.0; ///< degrees
};

inline auto qovFields(const TgcMaxInfo*) {
    using namespace meta;
    using R = TgcMaxInfo;
    return fields(field("v", &R::v).required().unit(UnitType::dB).range(0.0, 40.0),
                  field("a", &R::a).required().unit(UnitType::degrees).range(-90.0, 90.0))
        .flow();
}

QOV_RECORD_EQUALITY(TgcMaxInfo)

/// Curves by name; frames, sequences and receive definitions name them.
using TgcSection = std::map<std::string, std::vector<TGCInfo>>;
using LateralGainSection = std::map<std::string, std::vector<LateralGainInfo>>;
using TgcMaxSection = std::map<std::string, std::vector<TgcMaxInfo>>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::TGCInfo);
QOV_META_EXTERN_RECORD(qov::sequence::LateralGainInfo);
QOV_META_EXTERN_RECORD(qov::sequence::TgcMaxInfo);
QOV_META_EXTERN_SECTION(std::vector<qov::sequence::TGCInfo>);
QOV_META_EXTERN_SECTION(std::vector<qov::sequence::LateralGainInfo>);
QOV_META_EXTERN_SECTION(std::vector<qov::sequence::TgcMaxInfo>);
