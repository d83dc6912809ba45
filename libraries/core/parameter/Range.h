#pragma once

#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

namespace qov::parameter {

/// The bounds and step of a parameter, in its units.
struct Range {
    boost::optional<double> min;
    boost::optional<double> max;
    boost::optional<double> step;
    boost::optional<UnitType> units;
};

inline bool operator==(const Range& a, const Range& b) {
    return a.min == b.min && a.max == b.max && a.step == b.step && a.units == b.units;
}
inline bool operator!=(const Range& a, const Range& b) {
    return !(a == b);
}

} // namespace qov::parameter
