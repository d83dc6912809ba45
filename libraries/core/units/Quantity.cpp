/*
 * Parses, converts, compares and prints values with an optional unit. Conversions between two
 * units multiply by a matrix factor, where 0 means incompatible. Results of unit arithmetic arrive
 * as a compound and are matched by their base exponents to candidate units. Both that step and
 * `inBestUnit` pick the unit whose number scores as most readable. Parsing and printing use the C
 * locale, so text does not depend on process settings.
 */
#include "core/units/Quantity.h"

#include "core/enums/Names.h"
#include "core/units/Blanks.h"
#include "core/units/CompoundUnit.h"
#include "core/units/Conversion.h"
#include "core/units/ConversionMatrix.h"
#include "core/units/QuantityException.h"
#include "core/units/UnitTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <locale>
#include <sstream>

namespace qov {

namespace {

/// The C locale, whatever locale the application sets for the process.
locale_t cLocale() {
    // Created once, on first use, and kept for the life of the process; initialization of a local
    // static is thread-safe.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

/// How far `x` is from 10 on a logarithmic scale; smaller is more readable.
double readabilityScore(double x) {
    // Zero reads the same in every unit, so it gets the worst score and avoids the division by
    // zero below.
    if (x == 0.0) {
        return std::numeric_limits<double>::max();
    }
    const double v = std::fabs(x);
    // 5 scores 2, 10 scores 1 and 50 scores 5; 1 and 100 tie at 10. The sign plays no part.
    return v < 10.0 ? 10.0 / v : v / 10.0;
}

} // namespace

Quantity::Quantity(const units::CompoundUnit& compound) : Quantity(fromCompound(compound)) {}

boost::optional<Quantity> Quantity::parse(std::string_view text) {
    // strtod needs a terminated string; the view may point into a larger buffer.
    const std::string copy(text);
    const char* start = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(start, &end, cLocale());
    // `end == start` means that no number was found. `strtod` reports a value out of range only
    // through `errno`, which is why it is cleared beforehand.
    if (end == start || errno == ERANGE) {
        return boost::none;
    }
    const std::string_view rest =
        units::trimBlanks(std::string_view(copy).substr(static_cast<std::size_t>(end - start)));
    if (rest.empty()) {
        return Quantity(value);
    }
    // The whole remainder must name a unit: "5 mL" leaves "mL", while trailing text after the unit
    // makes the parse fail.
    const auto unit = enums::tryFromString<UnitType>(rest);
    if (!unit) {
        return boost::none;
    }
    return Quantity(value, *unit);
}

Quantity Quantity::fromCompound(const units::CompoundUnit& compound) {
    if (compound.exponents.empty()) {
        return Quantity(compound.factor);
    }
    // Starts at all zeros, so dimensions absent from the sparse map count as exponent 0 in the
    // lookup key.
    units::BaseExponents key{};
    bool known = true;
    for (const auto& [dimension, exponent] : compound.exponents) {
        if (dimension < 0 || dimension >= units::dimensionCount) {
            known = false;
            break;
        }
        key[static_cast<std::size_t>(dimension)] = exponent;
    }
    const auto* candidates = known ? units::UnitTable::instance().candidates(key) : nullptr;
    if (!candidates) {
        std::ostringstream message;
        message.imbue(std::locale::classic());
        message << "Cannot convert from '" << compound << "' to any known unit";
        throw QuantityException(message.str());
    }
    // Relies on a candidate list that was found having at least one entry.
    const units::UnitTable::Candidate* best = &candidates->front();
    double bestScore = readabilityScore(compound.factor * best->reciprocal);
    for (const auto& candidate : *candidates) {
        const double score = readabilityScore(compound.factor * candidate.reciprocal);
        // The strict comparison keeps the earlier candidate on a tie; with a factor of 0 they all
        // tie and the first is used.
        if (score < bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return Quantity(compound.factor * best->reciprocal, best->unit);
}

double Quantity::valueIn(boost::optional<UnitType> target) const {
    if (!unit && !target) {
        return value;
    }
    if (unit && target) {
        // Checked before the matrix, so a unit outside the table still converts to itself and the
        // value is returned unrounded.
        if (*unit == *target) {
            return value;
        }
        const double factor = units::ConversionMatrix::instance().factor(*unit, *target);
        if (factor != 0.0) {
            return value * factor;
        }
    }
    throw QuantityException("Cannot convert from " + units::unitText(unit) + " to " +
                            units::unitText(target));
}

bool Quantity::isConvertibleTo(UnitType target) const {
    return units::isConvertible(unit, target);
}

int Quantity::compare(const Quantity& other) const {
    // Converts the other value into this quantity's unit; `valueIn` throws if the units do not
    // match, including when just one is missing.
    const double theirs = unit == other.unit ? other.value : other.valueIn(unit);
    return value < theirs ? -1 : value > theirs ? 1 : 0;
}

std::string Quantity::toString(int decimals) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << value;
    if (unit) {
        out << ' ' << units::unitText(*unit);
    }
    return out.str();
}

// Tries the value in each convertible unit and keeps the best score. 240 hours scores 24, but as
// 10 days it scores 1, so days win over hours.
Quantity Quantity::inBestUnit() const {
    if (!unit || value == 0.0 ||
        static_cast<unsigned>(*unit) >= static_cast<unsigned>(units::ConversionMatrix::size)) {
        return *this;
    }
    // Only convertible units compete; on equal scores the earlier unit stays.
    const auto& row = units::ConversionMatrix::instance().row(*unit);
    // The size serves as "none chosen yet". The unit's own entry is 1, so at least one target
    // competes and the index is valid after the loop.
    std::size_t best = row.size();
    double bestScore = 0.0;
    for (std::size_t target = 0; target < row.size(); ++target) {
        if (row[target] == 0.0) {
            continue;
        }
        const double score = readabilityScore(value * row[target]);
        if (best == row.size() || score < bestScore) {
            best = target;
            bestScore = score;
        }
    }
    return Quantity(value * row[best], static_cast<UnitType>(best));
}

// Unlike `compare`, answers false for units that do not convert instead of throwing, as `noexcept`
// requires. The match is exact, with no tolerance for rounding in the conversion.
bool operator==(const Quantity& a, const Quantity& b) noexcept {
    if (!units::isConvertible(a.unit, b.unit)) {
        return false;
    }
    // Convertible units never make compare throw.
    const double theirs =
        a.unit == b.unit ? b.value
                         : b.value * units::ConversionMatrix::instance().factor(*b.unit, *a.unit);
    return !(a.value < theirs) && !(a.value > theirs);
}

} // namespace qov
