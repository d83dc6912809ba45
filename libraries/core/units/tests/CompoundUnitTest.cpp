/*
 * Checks compound units: how they are built from quantities, multiplied, divided, compared and
 * printed, and how they turn back into a quantity with a single unit. Small helpers build the
 * operands, and most tests walk a table of cases. Results are compared as exact doubles, so a
 * change in the order of the arithmetic can fail a test even when the result is mathematically the
 * same.
 */
#include "core/units/CompoundUnit.h"
#include "core/units/Quantity.h"
#include "core/units/QuantityException.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qov::units {
namespace {

using U = UnitType;

CompoundUnit of(double value, boost::optional<UnitType> unit = boost::none) {
    return CompoundUnit(Quantity(value, unit));
}

std::string text(const CompoundUnit& compound) {
    std::ostringstream out;
    out << compound;
    return out.str();
}

// The text names only base units and exponents and leaves out the factor, which is why cm3 prints
// as "m^3" and a plain 3 as an empty string.
TEST(CompoundUnitText, Table) {
    const std::pair<UnitType, const char*> cases[] = {
        {U::m2, "m^2"},       {U::mPerS, "m / s"},        {U::mPerS2, "m / s^2"},
        {U::Hz, "s^-1"},      {U::W, "(m^2 * kg) / s^3"}, {U::V, "(m^2 * kg) / (s^3 * A)"},
        {U::bps, "bits / s"}, {U::degrees, "\xC2\xB0"},   {U::cm3, "m^3"},
    };
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(text(of(1, unit)), expected);
    }
    // With no positive exponent there is nothing to put before a slash, so the negative exponents
    // are written out.
    CompoundUnit perTimePerCurrent = of(1);
    perTimePerCurrent /= of(1, U::s);
    perTimePerCurrent /= of(1, U::A);
    EXPECT_EQ(text(perTimePerCurrent), "s^-1 * A^-1");
    EXPECT_EQ(text(of(3)), "");
}

TEST(CompoundUnit, FromQuantity) {
    // The factor is 2 * 1000 from the kg row, and the key 2 in the exponents is the dimension
    // number of mass.
    const CompoundUnit grams = of(2, U::kg);
    EXPECT_EQ(grams.factor, 2000);
    EXPECT_EQ(grams.exponents, (Exponents{{2, 1}}));
    EXPECT_TRUE(of(3).exponents.empty());
    EXPECT_EQ(of(3).factor, 3);
    // These four have no exponents to multiply with, so building a compound from them must throw
    // instead of treating them as plain numbers.
    for (const U unit : {U::percent, U::dB, U::dBm, U::ngPerMl}) {
        try {
            of(1, unit);
            ADD_FAILURE();
        } catch (const QuantityException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot perform multiplication with dimensionless unit: " +
                          std::string(enums::toString(unit)));
        }
    }
}

struct ArithmeticCase {
    CompoundUnit result;
    double value;
    boost::optional<UnitType> unit;
};

// The left operand is taken by value, so the compound assignment changes only the copy.
CompoundUnit times(CompoundUnit a, const CompoundUnit& b) {
    return a *= b;
}
CompoundUnit over(CompoundUnit a, const CompoundUnit& b) {
    return a /= b;
}

// The unit is picked by ratio to 10, not by difference: 1 / s could be 1 Hz or 60 bpm, and 60 is
// only 6 times away while 1 is 10 times away. For 2 Hz the choice flips, because 120 bpm is 12
// times away and 2 Hz only 5.
TEST(QuantityFromCompound, Table) {
    const ArithmeticCase cases[] = {
        {times(of(2, U::cm), of(3, U::cm)), 5.999999999999999, U::cm2},
        {times(of(1, U::A), of(1, U::V)), 1, U::W},
        {over(of(1, U::cm), of(1, U::cmPerS)), 1, U::s},
        {over(of(1), of(1, U::s)), 60, U::bpm},
        {over(of(1), of(0.5, U::s)), 2, U::Hz},
        {over(of(2, U::m), of(4, U::mm)), 500, boost::none},
        {times(of(1, U::mL), of(1)), 1, U::cm3},
        {over(of(1, U::W), CompoundUnit({{0, 2}, {1, -3}}, 1)), 1, U::g},
        {CompoundUnit({}, 3), 3, boost::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.result));
        const Quantity q = Quantity::fromCompound(c.result);
        EXPECT_EQ(q.value, c.value);
        EXPECT_EQ(q.unit, c.unit);
        // The explicit constructor must choose the same unit as fromCompound.
        EXPECT_EQ(Quantity(c.result).unit, c.unit);
    }
}

TEST(QuantityFromCompound, NoUnitWithTheseExponents) {
    try {
        Quantity::fromCompound(times(of(1, U::m), of(1, U::s)));
        ADD_FAILURE();
    } catch (const QuantityException& e) {
        EXPECT_STREQ(e.what(), "Cannot convert from 'm * s' to any known unit");
    }
}

// An exponent that reaches zero must leave the map, because a compound counts as unitless only
// when the map is empty.
TEST(CompoundUnit, ExponentsCancel) {
    CompoundUnit c = of(2, U::m);
    c /= of(4, U::mm);
    EXPECT_TRUE(c.exponents.empty());
    c *= of(1, U::Hz);
    c *= of(1, U::s);
    EXPECT_TRUE(c.exponents.empty());
}

// Factors are compared once the exponents match: 1 m against 2 cm is 1 against 0.02. Different
// exponents throw, even though both factors are plain numbers.
TEST(CompoundUnit, CompareNeedsSameUnits) {
    EXPECT_EQ(of(1, U::s).compare(of(1000, U::ms)), 0);
    EXPECT_EQ(of(1, U::m).compare(of(2, U::cm)), 1);
    EXPECT_EQ(of(1, U::m).compare(of(2, U::m)), -1);
    try {
        of(1, U::V).compare(of(1, U::Hz));
        ADD_FAILURE();
    } catch (const QuantityException& e) {
        EXPECT_STREQ(e.what(), "Cannot convert from '(m^2 * kg) / (s^3 * A)' to 's^-1'");
    }
}

} // namespace
} // namespace qov::units
