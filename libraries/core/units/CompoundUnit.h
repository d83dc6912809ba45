#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <iosfwd>

namespace qov {
struct Quantity;
} // namespace qov

namespace qov::units {

/// Base dimension number to a non-zero exponent. Six dimensions exist, so the map never
/// leaves its inline storage.
using Exponents = boost::container::small_flat_map<int, int, 6>;

/// A magnitude in SI base units with integer exponents of the base dimensions (0 length,
/// 1 time, 2 mass, 3 angle, 4 data, 5 current); the carrier of unit arithmetic.
struct CompoundUnit {
    Exponents exponents;
    double factor = 1.0;

    CompoundUnit() = default;
    CompoundUnit(Exponents exponents_, double factor_)
        : exponents(std::move(exponents_)), factor(factor_) {}
    /// Throws QuantityException for the units that have no SI factor ("%", "dB", ...).
    explicit CompoundUnit(const Quantity& quantity);

    CompoundUnit& operator*=(const CompoundUnit& other);
    CompoundUnit& operator/=(const CompoundUnit& other);

    bool sameUnits(const CompoundUnit& other) const { return exponents == other.exponents; }
    /// Throws QuantityException when the exponent maps differ.
    void requireSameUnits(const CompoundUnit& other) const;
    /// -1, 0 or 1 by factor, after requireSameUnits.
    int compare(const CompoundUnit& other) const;
};

/// Writes the unit part only, e.g. "(m^2 * kg) / (s^3 * A)"; nothing for no exponents.
std::ostream& operator<<(std::ostream& out, const CompoundUnit& compound);

} // namespace qov::units
