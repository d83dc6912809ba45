#pragma once

// Image-processing chains of a script ("imageprocessing": named lists of steps) and its
// imaging configurations ("imaging").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>
#include <vector>

namespace qov::sequence {

struct ProcessInfo {};

inline auto qovFields(const ProcessInfo*) {
    return meta::fields<ProcessInfo>();
}

QOV_RECORD_EQUALITY(ProcessInfo)

struct ImageConfig {};

inline auto qovFields(const ImageConfig*) {
    return meta::fields<ImageConfig>();
}

QOV_RECORD_EQUALITY(ImageConfig)

/// Chains by name, each a list of steps in processing order.
using ProcessSection = std::map<std::string, std::vector<ProcessInfo>>;
using ImagingSection = std::vector<ImageConfig>;

} // namespace qov::sequence
