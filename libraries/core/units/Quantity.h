#pragma once

#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <string>
#include <string_view>

namespace qov {

namespace units {
struct CompoundUnit;
} // namespace units

/// A 64-bit value with an optional unit; no unit means unitless.
struct Quantity {
    double value = 0.0;
    boost::optional<UnitType> unit;

    Quantity() = default;
    Quantity(double value_, boost::optional<UnitType> unit_ = boost::none)
        : value(value_), unit(unit_) {}
    /// The quantity a compound unit denotes (see fromCompound).
    explicit Quantity(const units::CompoundUnit& compound);

    /// A number, optionally followed by a unit name or alias: "40ms", " 2.5e1 mm ", "12".
    /// Empty for anything else, including numbers out of the double range.
    static boost::optional<Quantity> parse(std::string_view text);

    /// The quantity in the unit with exactly the compound's exponents whose magnitude is
    /// nearest to 10; unitless when the compound has no exponents.
    static Quantity fromCompound(const units::CompoundUnit& compound);

    /// The value expressed in `target`; throws QuantityException for incompatible units and
    /// between a unit and no unit.
    double valueIn(boost::optional<UnitType> target) const;
    bool isConvertibleTo(UnitType target) const;

    /// -1, 0 or 1; the other quantity is converted into this one's unit (may throw).
    int compare(const Quantity& other) const;

    /// Fixed notation with `decimals` decimals, then a blank and the unit when there is one.
    std::string toString(int decimals) const;

    /// An equal quantity in the convertible unit whose magnitude is nearest to 10.
    Quantity inBestUnit() const;
    Quantity toBestUnit() const { return inBestUnit(); }
};

/// Equal when the units convert into each other and the values compare equal; never throws.
bool operator==(const Quantity& a, const Quantity& b) noexcept;
inline bool operator!=(const Quantity& a, const Quantity& b) noexcept {
    return !(a == b);
}

} // namespace qov
