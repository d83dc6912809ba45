/*
 * Answers unit questions from the conversion matrix and the enum name registry. A matrix entry of
 * 0 means that two units do not convert: `conversionFactor` turns it into an exception, while
 * `isConvertible` reports it as false.
 */
#include "core/units/Conversion.h"

#include "core/enums/Names.h"
#include "core/units/ConversionMatrix.h"
#include "core/units/QuantityException.h"

namespace qov::units {

double conversionFactor(UnitType from, UnitType to) {
    const double factor = ConversionMatrix::instance().factor(from, to);
    if (factor == 0.0) {
        throw QuantityException("Cannot convert from " + unitText(from) + " to " + unitText(to));
    }
    return factor;
}

bool isConvertible(boost::optional<UnitType> a, boost::optional<UnitType> b) noexcept {
    // A missing unit matches only another missing unit; it never reaches the matrix.
    if (!a || !b) {
        return !a && !b;
    }
    return ConversionMatrix::instance().factor(*a, *b) != 0.0;
}

const std::string& unitText(UnitType unit) noexcept {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string unknown = "unknown units";
    const std::string* name = enums::registry<UnitType>().find(static_cast<std::int32_t>(unit));
    return name ? *name : unknown;
}

const std::string& unitText(boost::optional<UnitType> unit) noexcept {
    static const std::string unitless = "unitless";
    return unit ? unitText(*unit) : unitless;
}

} // namespace qov::units
