#pragma once

// A parameter preset: value texts by name and the definitions of the adjustable ones.

#include "core/meta/Record.h"
#include "core/parameter/Info.h"
#include "core/parameter/Map.h"

#include <vector>

namespace qov::parameter {

struct Definitions {
    /// Name to value text (numbers with units, flags, words, equations).
    Map params;
    std::vector<Info> definitions;
};

inline auto qovFields(const Definitions*) {
    using namespace meta;
    return fields(field("params", &Definitions::params),
                  field("definitions", &Definitions::definitions));
}

QOV_RECORD_EQUALITY(Definitions)

} // namespace qov::parameter
