#pragma once

// Vibration elastography blocks of a script ("vibro").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct VibroProcInfo {};

inline auto qovFields(const VibroProcInfo*) {
    return meta::fields<VibroProcInfo>();
}

QOV_RECORD_EQUALITY(VibroProcInfo)

using VibroProcSection = std::map<std::string, VibroProcInfo>;

} // namespace qov::sequence
