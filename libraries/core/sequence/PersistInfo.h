#pragma once

// Frame persistence (script section "persist") and flash suppression (script section
// "flash"): a strength and the colour-flow quantity the step works on.

#include "core/enums/types/ImageEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct PersistInfo {
    std::uint8_t strength = 0; ///< %
    /// Empty for B-mode persistence, which has no colour-flow type.
    boost::optional<CfiType> cfitype;
};

/// Blocks by name; image-processing steps of type "persist" name them by "id".
using PersistSection = std::map<std::string, PersistInfo>;

inline auto qovFields(const PersistInfo*) {
    using namespace meta;
    using R = PersistInfo;
    return fields(field("strength", &R::strength).required().unit(UnitType::percent).max(100),
                  field("cfitype", &R::cfitype))
        .flow();
}

QOV_RECORD_EQUALITY(PersistInfo)

struct FlashSuppressInfo {
    std::uint8_t strength = 100; ///< %
    /// Names no type until read: the key is required.
    CfiType cfitype = static_cast<CfiType>(-1);
};

/// Blocks by name; image-processing steps of type "flashsuppress" name them by "id".
using FlashSuppressSection = std::map<std::string, FlashSuppressInfo>;

inline auto qovFields(const FlashSuppressInfo*) {
    using namespace meta;
    using R = FlashSuppressInfo;
    return fields(field("strength", &R::strength).unit(UnitType::percent).max(100),
                  field("cfitype", &R::cfitype).required())
        .flow();
}

QOV_RECORD_EQUALITY(FlashSuppressInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::PersistInfo);
QOV_META_EXTERN_RECORD(qov::sequence::FlashSuppressInfo);
QOV_META_EXTERN_SECTION(qov::sequence::PersistInfo);
QOV_META_EXTERN_SECTION(qov::sequence::FlashSuppressInfo);
