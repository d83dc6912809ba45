#pragma once

#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <string>

namespace qov::units {

/// The factor that takes a value in `from` to `to`; throws QuantityException when the units
/// do not convert.
double conversionFactor(UnitType from, UnitType to);

/// Both empty, or both present and convertible.
bool isConvertible(boost::optional<UnitType> a, boost::optional<UnitType> b) noexcept;
inline bool equalUnits(boost::optional<UnitType> a, boost::optional<UnitType> b) noexcept {
    return isConvertible(a, b);
}

/// The canonical name, or "unknown units" for a value without one.
const std::string& unitText(UnitType unit) noexcept;
/// As above; "unitless" for no unit.
const std::string& unitText(boost::optional<UnitType> unit) noexcept;

} // namespace qov::units
