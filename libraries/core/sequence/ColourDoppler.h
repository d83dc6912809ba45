#pragma once

// Colour Doppler processing blocks of a script: low-pass filter ("cfilf"), wall filter and
// autocorrelation ("cfiwfac") and processing ("cfiproc").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct CfiLfInfo {};

inline auto qovFields(const CfiLfInfo*) {
    return meta::fields<CfiLfInfo>();
}

QOV_RECORD_EQUALITY(CfiLfInfo)

using CfiLfSection = std::map<std::string, CfiLfInfo>;

struct CfiWfAcInfo {};

inline auto qovFields(const CfiWfAcInfo*) {
    return meta::fields<CfiWfAcInfo>();
}

QOV_RECORD_EQUALITY(CfiWfAcInfo)

using CfiWfAcSection = std::map<std::string, CfiWfAcInfo>;

struct CfiProcInfo {};

inline auto qovFields(const CfiProcInfo*) {
    return meta::fields<CfiProcInfo>();
}

QOV_RECORD_EQUALITY(CfiProcInfo)

using CfiProcSection = std::map<std::string, CfiProcInfo>;

} // namespace qov::sequence
