#pragma once

// Needle enhancement blocks of a script ("needle").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct NeedleInfo {};

inline auto qovFields(const NeedleInfo*) {
    return meta::fields<NeedleInfo>();
}

QOV_RECORD_EQUALITY(NeedleInfo)

using NeedleSection = std::map<std::string, NeedleInfo>;

} // namespace qov::sequence
