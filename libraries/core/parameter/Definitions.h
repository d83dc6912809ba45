#pragma once

// A parameter preset: value texts by name and the definitions of the adjustable ones.

#include "core/parameter/Info.h"
#include "core/parameter/Map.h"

#include <vector>

namespace qov::parameter {

struct Definitions {
    /// Name to value text (numbers with units, flags, words, equations).
    Map params;
    std::vector<Info> definitions;
};

} // namespace qov::parameter
