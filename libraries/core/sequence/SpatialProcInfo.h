/*
 * Describes one spatial filter stage and the keys, limits and defaults its codec works from.
 * Blocks are held in a map by name, so iterating the section gives name order, not document order.
 */
#pragma once

// Spatial filter blocks of a script ("spatialfilter"): one filter stage of a chain, on grey
// or on velocity data.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct SpatialProcInfo {
    // Both kinds start at -1, which means not chosen, and both keys are required.
    SpatialFilterType filtertype = static_cast<SpatialFilterType>(-1);
    SpatialDataType datatype = static_cast<SpatialDataType>(-1);
    std::uint8_t size = 3; ///< kernel size
    double sigma = 1.0;
    double weight = 0.25;
    std::uint8_t minVelocity = 10; ///< %
};

inline auto qovFields(const SpatialProcInfo*) {
    using namespace meta;
    using R = SpatialProcInfo;
    // The numeric defaults lie within their limits, so a block naming just filtertype and datatype
    // is complete: size 3 is the lowest of 3 to 9, and weight 0.25 is within 0.1 to 2.0.
    return fields(field("filtertype", &R::filtertype).required(),
                  field("datatype", &R::datatype).required(), field("size", &R::size).range(3, 9),
                  field("sigma", &R::sigma).range(0.2, 10.0),
                  field("weight", &R::weight).range(0.1, 2.0),
                  field("minVelocity", &R::minVelocity).unit(UnitType::percent).max(100));
}

QOV_RECORD_EQUALITY(SpatialProcInfo)

using SpatialProcSection = std::map<std::string, SpatialProcInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::SpatialProcInfo);
QOV_META_EXTERN_SECTION(qov::sequence::SpatialProcInfo);
