#pragma once

// Edge emphasis of B-mode images (script section "edge"): a kernel number and its gain.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct EdgeInfo {
    std::uint8_t kernel = 0;
    std::uint16_t gain = 100; ///< %
};

/// Blocks by name; image-processing steps of type "edge" name them by "id".
using EdgeSection = std::map<std::string, EdgeInfo>;

inline auto qovFields(const EdgeInfo*) {
    using namespace meta;
    using R = EdgeInfo;
    return fields(field("kernel", &R::kernel).required().max(6),
                  field("gain", &R::gain).unit(UnitType::percent).max(500))
        .flow();
}

QOV_RECORD_EQUALITY(EdgeInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::EdgeInfo);
QOV_META_EXTERN_SECTION(qov::sequence::EdgeInfo);
