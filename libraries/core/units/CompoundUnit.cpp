/*
 * Carries unit arithmetic: a quantity becomes a factor in SI units plus a map of base exponents,
 * and products and quotients combine both parts. The exponent map holds no zero entries after
 * these operations, which lets units be compared by comparing maps. Comparison checks the units
 * first and then looks at the factors alone. The stream operator writes the unit part, which the
 * conversion errors quote.
 */
#include "core/units/CompoundUnit.h"

#include "core/units/Conversion.h"
#include "core/units/Quantity.h"
#include "core/units/QuantityException.h"
#include "core/units/UnitTable.h"

#include <cstdlib>
#include <locale>
#include <ostream>
#include <sstream>

namespace qov::units {

namespace {

// Uses the classic locale so that a global locale cannot change how exponents look in error
// messages.
std::string text(const CompoundUnit& compound) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << compound;
    return out.str();
}

template <class Combine>
void combine(Exponents& into, const Exponents& from, Combine op) {
    for (const auto& [dimension, exponent] : from) {
        // `into[dimension]` inserts 0 for a missing dimension, so dividing by s^2 with no time
        // entry gives 0 - 2 = -2.
        const int result = op(into[dimension], exponent);
        if (result == 0) {
            // Cancelled dimensions are removed, not kept as 0: m/s times s leaves just the length
            // entry and so equals a plain length.
            into.erase(dimension);
        } else {
            into[dimension] = result;
        }
    }
}

} // namespace

// A quantity without a unit keeps its bare value and an empty map, which is how a pure number is
// represented.
CompoundUnit::CompoundUnit(const Quantity& quantity) : factor(quantity.value) {
    if (!quantity.unit) {
        return;
    }
    const auto& table = UnitTable::instance();
    const double siFactor = table.siFactor(*quantity.unit);
    if (siFactor == 0.0) {
        throw QuantityException("Cannot perform multiplication with dimensionless unit: " +
                                unitText(*quantity.unit));
    }
    const auto& base = table.exponents(*quantity.unit);
    for (int dimension = 0; dimension < dimensionCount; ++dimension) {
        if (const int exponent = base[static_cast<std::size_t>(dimension)]; exponent != 0) {
            // Dimensions are visited in ascending order, so the end is the right hint and each
            // insert is an append.
            exponents.emplace_hint(exponents.end(), dimension, exponent);
        }
    }
    factor = quantity.value * siFactor;
}

CompoundUnit& CompoundUnit::operator*=(const CompoundUnit& other) {
    factor *= other.factor;
    combine(exponents, other.exponents, [](int a, int b) { return a + b; });
    return *this;
}

CompoundUnit& CompoundUnit::operator/=(const CompoundUnit& other) {
    factor /= other.factor;
    combine(exponents, other.exponents, [](int a, int b) { return a - b; });
    return *this;
}

void CompoundUnit::requireSameUnits(const CompoundUnit& other) const {
    if (!sameUnits(other)) {
        throw QuantityException("Cannot convert from '" + text(*this) + "' to '" + text(other) +
                                "'");
    }
}

int CompoundUnit::compare(const CompoundUnit& other) const {
    requireSameUnits(other);
    return factor < other.factor ? -1 : factor > other.factor ? 1 : 0;
}

std::ostream& operator<<(std::ostream& out, const CompoundUnit& compound) {
    const auto& table = UnitTable::instance();
    int positive = 0;
    int negative = 0;
    // Both counts are needed before any output, since the opening parenthesis depends on how many
    // terms follow.
    for (const auto& entry : compound.exponents) {
        (entry.second > 0 ? positive : negative) += entry.second != 0 ? 1 : 0;
    }
    auto name = [&](int dimension) -> const std::string& {
        // A map passed to the constructor may hold other dimension numbers; they must not reach
        // the table lookup.
        if (dimension < 0 || dimension >= dimensionCount) {
            return unitText(static_cast<UnitType>(-1));
        }
        return unitText(table.baseUnit(dimension));
    };

    const bool groupNumerator = negative > 0 && positive > 1;
    if (groupNumerator) {
        out << '(';
    }
    const char* separator = "";
    for (const auto& [dimension, exponent] : compound.exponents) {
        if (exponent > 0) {
            out << separator << name(dimension);
            if (exponent > 1) {
                out << '^' << exponent;
            }
            separator = " * ";
        }
    }
    if (groupNumerator) {
        out << ')';
    }
    if (negative > 0 && positive > 0) {
        out << " / ";
    }
    const bool groupDenominator = positive > 0 && negative > 1;
    if (groupDenominator) {
        out << '(';
    }
    separator = "";
    for (const auto& [dimension, exponent] : compound.exponents) {
        if (exponent < 0) {
            out << separator << name(dimension);
            // With no numerator the sign stays in the exponent, giving "s^-1"; after a slash it is
            // dropped, so length 1 and time -2 give "m / s^2".
            if (positive == 0) {
                out << '^' << exponent;
            } else if (exponent < -1) {
                out << '^' << -exponent;
            }
            separator = " * ";
        }
    }
    if (groupDenominator) {
        out << ')';
    }
    return out;
}

} // namespace qov::units
