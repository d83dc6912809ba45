/*
 * Lets GoogleTest print units and quantities as text when an expectation fails.
 */
#pragma once

// Readable failure output for unit values in tests.

#include "core/enums/Names.h"
#include "core/units/Quantity.h"

#include <ostream>

namespace boost {
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload sits in a namespace tied
// to its argument type.
inline void PrintTo(const optional<qov::UnitType>& unit, std::ostream* out) {
    if (!unit) {
        *out << "(unitless)";
    } else if (const auto name = qov::enums::tryToString(*unit)) {
        *out << *name;
    } else {
        *out << "(unit " << static_cast<int>(*unit) << ')';
    }
}
inline void PrintTo(const optional<qov::Quantity>& quantity, std::ostream* out) {
    *out << (quantity ? quantity->toString(17) : std::string("(none)"));
}
} // namespace boost

namespace qov {
// With 17 decimals, values near 1 that differ only in their last bits still print differently.
inline void PrintTo(const Quantity& quantity, std::ostream* out) {
    *out << quantity.toString(17);
}
} // namespace qov
