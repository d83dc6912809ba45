#pragma once

// Spectral Doppler processing blocks of a script: wall filter ("pwwf") and spectrum ("pwfft").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct PwWfInfo {};

inline auto qovFields(const PwWfInfo*) {
    return meta::fields<PwWfInfo>();
}

QOV_RECORD_EQUALITY(PwWfInfo)

using PwWfSection = std::map<std::string, PwWfInfo>;

struct PwFftInfo {};

inline auto qovFields(const PwFftInfo*) {
    return meta::fields<PwFftInfo>();
}

QOV_RECORD_EQUALITY(PwFftInfo)

using PwFftSection = std::map<std::string, PwFftInfo>;

} // namespace qov::sequence
