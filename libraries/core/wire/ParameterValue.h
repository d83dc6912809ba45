#pragma once

// Parameter values sent to the scanner alone, one typed value each.

#include "core/enums/types/ParameterEnums.h"
#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <vector>

namespace qov::parameter {

struct Value {
    Param param = static_cast<Param>(-1);
    /// In `units` when they are set.
    double value = 0.0;
    boost::optional<UnitType> units;
};

struct Values {
    std::vector<Value> values;
};

bool operator==(const Value& a, const Value& b);
bool operator!=(const Value& a, const Value& b);
bool operator==(const Values& a, const Values& b);
bool operator!=(const Values& a, const Values& b);

} // namespace qov::parameter
