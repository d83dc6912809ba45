#pragma once

// Strain elastography blocks of a script ("strain").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct StrainProcInfo {};

inline auto qovFields(const StrainProcInfo*) {
    return meta::fields<StrainProcInfo>();
}

QOV_RECORD_EQUALITY(StrainProcInfo)

using StrainProcSection = std::map<std::string, StrainProcInfo>;

} // namespace qov::sequence
