#pragma once

// Spatial filter blocks of a script ("spatialfilter").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct SpatialProcInfo {};

inline auto qovFields(const SpatialProcInfo*) {
    return meta::fields<SpatialProcInfo>();
}

QOV_RECORD_EQUALITY(SpatialProcInfo)

using SpatialProcSection = std::map<std::string, SpatialProcInfo>;

} // namespace qov::sequence
