#pragma once

// Grey-level mapping steps of B-mode processing: the S-curve (script section "scurve") and
// the scaling with its filters (script section "scale").

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct SCurveInfo {
    double a = 0.0;
    double b = 1.0;
    double e = 1.0;
};

/// Blocks by name; image-processing steps of type "scurve" name them by "id".
using SCurveSection = std::map<std::string, SCurveInfo>;

inline auto qovFields(const SCurveInfo*) {
    using namespace meta;
    using R = SCurveInfo;
    return fields(field("a", &R::a), field("b", &R::b), field("e", &R::e)).flow();
}

QOV_RECORD_EQUALITY(SCurveInfo)

struct ScaleInfo {
    std::uint8_t weight = 100; ///< %
    std::uint8_t scale = 50;   ///< %
    std::uint8_t filterin = 0;
    std::uint8_t filterout = 0;
};

/// Blocks by name; image-processing steps of type "scale" name them by "id".
using ScaleSection = std::map<std::string, ScaleInfo>;

inline auto qovFields(const ScaleInfo*) {
    using namespace meta;
    using R = ScaleInfo;
    return fields(field("weight", &R::weight).unit(UnitType::percent).max(100),
                  field("scale", &R::scale).unit(UnitType::percent).max(100),
                  field("filterin", &R::filterin).max(24),
                  field("filterout", &R::filterout).max(24))
        .flow();
}

QOV_RECORD_EQUALITY(ScaleInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::SCurveInfo);
QOV_META_EXTERN_RECORD(qov::sequence::ScaleInfo);
QOV_META_EXTERN_SECTION(qov::sequence::SCurveInfo);
QOV_META_EXTERN_SECTION(qov::sequence::ScaleInfo);
