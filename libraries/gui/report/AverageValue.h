#pragma once

// The quantity of a stored average or calculation: its value in its optional unit.

#include "core/exam/Exam.h"
#include "core/units/Quantity.h"

namespace qov::report {

template <class Value>
Quantity quantityOf(const Value& stored) {
    return Quantity(stored.value,
                    stored.unit ? boost::optional<UnitType>(static_cast<UnitType>(*stored.unit))
                                : boost::none);
}

} // namespace qov::report
