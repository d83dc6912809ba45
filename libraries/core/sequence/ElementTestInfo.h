#pragma once

// Element test ("elements") and noise measurement ("noise") blocks of a script.
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct ElementTestInfo {};

inline auto qovFields(const ElementTestInfo*) {
    return meta::fields<ElementTestInfo>();
}

QOV_RECORD_EQUALITY(ElementTestInfo)

using ElementTestSection = std::map<std::string, ElementTestInfo>;

struct NoiseInfo {};

inline auto qovFields(const NoiseInfo*) {
    return meta::fields<NoiseInfo>();
}

QOV_RECORD_EQUALITY(NoiseInfo)

using NoiseSection = std::map<std::string, NoiseInfo>;

} // namespace qov::sequence
