#pragma once

// Parameter values sent to the scanner: single typed values, and the whole parameter map
// of texts that goes with a script.

#include "core/enums/types/Parameter.h"
#include "core/enums/types/Units.h"

#include <boost/optional/optional.hpp>

#include <map>
#include <string>
#include <vector>

namespace qov::parameter {

/// Parameter name to value text; names and texts are copied, never interpreted.
using Map = std::map<std::string, std::string>;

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
