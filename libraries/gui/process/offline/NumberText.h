#pragma once

// A number as stored text: 17 significant digits, then the unit's name when there is one.

#include "core/enums/types/Units.h"

#include <boost/optional/optional.hpp>

#include <string>

namespace qov::sql {

std::string numberText(double value, const boost::optional<UnitType>& unit = boost::none);

} // namespace qov::sql
