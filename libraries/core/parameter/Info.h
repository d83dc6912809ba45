#pragma once

// The definition of one adjustable parameter: what a preset's "definitions" list holds.

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <string>

namespace qov::parameter {

struct Info {
    std::string id;
    std::string description;
    /// The units of quantity values, and of min, max and step.
    boost::optional<UnitType> units;
    boost::optional<double> min;
    boost::optional<double> max;
    /// Reported with the range; never applied to values.
    boost::optional<double> step;
};

inline auto qovFields(const Info*) {
    using namespace meta;
    return fields(field("id", &Info::id).required(),
                  field("description", &Info::description).required(), field("units", &Info::units),
                  field("min", &Info::min), field("max", &Info::max), field("step", &Info::step));
}

inline bool operator==(const Info& a, const Info& b) {
    return a.id == b.id && a.description == b.description && a.units == b.units && a.min == b.min &&
           a.max == b.max && a.step == b.step;
}
inline bool operator!=(const Info& a, const Info& b) {
    return !(a == b);
}

} // namespace qov::parameter
