/*
 * Pins down the behaviour of quantities: unit names, parsing, conversion, comparison, formatting
 * and the choice of the best unit. Most tests run a table of cases and use SCOPED_TRACE to show
 * which row failed. Expected values are compared as exact doubles, so they fix the rounding of the
 * conversion factors as well as their size. The error tests also fix the full message texts.
 */
#include "core/units/Quantity.h"
#include "core/units/Conversion.h"
#include "core/units/ConversionMatrix.h"
#include "core/units/QuantityException.h"
#include "core/units/tests/Printers.h"

#include "core/enums/Names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qov {
namespace {

using U = UnitType;

TEST(UnitTypeNames, CanonicalNamesAndAliases) {
    // Both counts are literals and must be raised when a unit or an alias is added.
    EXPECT_EQ(enums::count<UnitType>(), 54u);
    EXPECT_EQ(std::size(enums::aliases<UnitType>()), 20u);
    EXPECT_EQ(enums::toString(U::um), "\xC2\xB5m");
    EXPECT_EQ(enums::toString(U::cmPerS2), "cm/s\xC2\xB2");
    EXPECT_EQ(enums::toString(U::cm3), "cm\xC2\xB3");
    EXPECT_EQ(enums::toString(U::degrees), "\xC2\xB0");
    EXPECT_EQ(enums::toString(U::kW), "kW");
    EXPECT_EQ(enums::fromString<UnitType>("microns"), U::um);
    EXPECT_EQ(enums::fromString<UnitType>("kilograms"), U::kg);
    EXPECT_EQ(enums::fromString<UnitType>("BPM"), U::bpm);
    // Greek mu (U+03BC) is not the micro sign.
    EXPECT_FALSE(enums::tryFromString<UnitType>("\xCE\xBCm"));
    // Names are case-sensitive: "bpm" and "BPM" are both listed, but a mixed form is not accepted.
    EXPECT_FALSE(enums::tryFromString<UnitType>("Bpm"));
    // The units have the values 0 to 53, so 54 is the first one without a name.
    EXPECT_FALSE(enums::tryToString(static_cast<UnitType>(54)));
}

// For a rejected text only the accepted flag is checked; value and unit are fillers.
struct ParseCase {
    const char* text;
    bool accepted;
    double value;
    boost::optional<UnitType> unit;
};

// An infinity that is written out is accepted, while 1e400 and 1e-400 are rejected because the
// number itself does not fit a double. Blanks are allowed around the number and the unit, but
// nothing may follow the unit.
TEST(QuantityParse, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    const ParseCase cases[] = {
        {"2 hr", true, 2, U::hours},
        {"40 ms", true, 40, U::ms},
        {"40ms", true, 40, U::ms},
        {" 2.5e1 mm \t", true, 25, U::mm},
        {"3kHz", true, 3, U::kHz},
        {"30%", true, 30, U::percent},
        {"1540 mps", true, 1540, U::mPerS},
        {"9.8mps2", true, 9.8, U::mPerS2},
        {"0.59ngml", true, 0.59, U::ngPerMl},
        {"5 BPM", true, 5, U::bpm},
        {"5 bpm", true, 5, U::bpm},
        {"3 \xC2\xB5m", true, 3, U::um},
        {"12", true, 12, boost::none},
        {"inf mm", true, inf, U::mm},
        {"1e400mm", false, 0, boost::none},
        {"1e-400mm", false, 0, boost::none},
        {"40 MS", false, 0, boost::none},
        {"5 Bpm", false, 0, boost::none},
        {"3 \xCE\xBCm", false, 0, boost::none},
        {"mm", false, 0, boost::none},
        {"", false, 0, boost::none},
        {"5 mm x", false, 0, boost::none},
        // A byte above 0x7f is never white space.
        {"5 mm\xC2\xA0", false, 0, boost::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto q = Quantity::parse(c.text);
        // A mismatch here ends the whole test, so later rows are not tried.
        ASSERT_EQ(bool(q), c.accepted);
        if (q) {
            EXPECT_EQ(q->value, c.value);
            EXPECT_EQ(q->unit, c.unit);
        }
    }
}

// The view covers "40 mm", but the buffer goes on with a 2. A parser that ran on past the view's
// end would find mm2.
TEST(QuantityParse, ReadsOnlyTheView) {
    const std::string buffer = "40 mm2";
    const auto q = Quantity::parse(std::string_view(buffer).substr(0, 5));
    ASSERT_TRUE(q);
    EXPECT_EQ(*q->unit, U::mm);
}

struct ConversionCase {
    Quantity from;
    boost::optional<UnitType> to;
    double expected;
};

// The last digits matter and depend on direction: 1 cm3 gives 0.9999999999999996 mL, while 1 mL
// gives exactly 1 cm3. A value in its own unit, or with no unit on both sides, comes back
// unchanged.
TEST(QuantityValueIn, Table) {
    const ConversionCase cases[] = {
        {{5, U::mm}, U::cm, 0.5},
        {{1, U::rad}, U::degrees, 57.29577951307855},
        {{180, U::degrees}, U::rad, 180 * (3.14159265359 / 180)},
        {{1, U::cm3}, U::mL, 0.9999999999999996},
        {{1, U::cc}, U::mL, 0.9999999999999996},
        {{1, U::mL}, U::cm3, 1},
        {{1, U::cm3}, U::L, 0.0009999999999999996},
        {{1, U::ns}, U::weeks, 1.6534391534391536e-15},
        {{1, U::minutes}, U::days, 0.0006944444444444444},
        {{1, U::hours}, U::weeks, 0.005952380952380953},
        {{1, U::days}, U::weeks, 0.14285714285714288},
        {{1, U::Hz}, U::bpm, 60},
        {{1, U::bits}, U::bytes, 0.125},
        {{1, U::kB}, U::bits, 8000},
        {{2, U::hours}, U::minutes, 120},
        {{3, U::V}, U::mV, 3000},
        {{12, boost::none}, boost::none, 12},
        {{0.1, U::percent}, U::percent, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(3) + " -> " + units::unitText(c.to));
        EXPECT_EQ(c.from.valueIn(c.to), c.expected);
    }
    // The table's pi stops after eleven decimals, so 180 degrees must differ from M_PI.
    EXPECT_NE(Quantity(180, U::degrees).valueIn(U::rad), M_PI);
}

struct ErrorCase {
    Quantity from;
    boost::optional<UnitType> to;
    const char* message;
};

// Equal exponents are not enough to convert: percent, dB and dBm all have zero exponents and still
// throw. A value without a unit row is named "unknown units" in the message.
TEST(QuantityValueIn, Errors) {
    const ErrorCase cases[] = {
        {{5, U::mm}, U::mm2, "Cannot convert from mm to mm\xC2\xB2"},
        {{5, boost::none}, U::mm, "Cannot convert from unitless to mm"},
        {{5, U::mm}, boost::none, "Cannot convert from mm to unitless"},
        {{1, U::bits}, U::bps, "Cannot convert from bits to bps"},
        {{1, U::percent}, U::dB, "Cannot convert from % to dB"},
        {{1, U::dB}, U::dBm, "Cannot convert from dB to dBm"},
        {{1, static_cast<UnitType>(99)}, U::mm, "Cannot convert from unknown units to mm"},
    };
    for (const auto& c : cases) {
        try {
            (void)c.from.valueIn(c.to);
            // Reached only when valueIn returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const QuantityException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The free function must throw the same text as valueIn does for the same pair.
    try {
        (void)units::conversionFactor(U::bits, U::bps);
        ADD_FAILURE();
    } catch (const QuantityException& e) {
        EXPECT_STREQ(e.what(), "Cannot convert from bits to bps");
    }
}

// A factor of 0 in the matrix means that the pair does not convert. Each dimensionless unit is
// tried against every unit in both directions, and only the pair with itself may give 1.
TEST(ConversionMatrix, DimensionlessUnitsConvertOnlyToThemselves) {
    const auto& matrix = units::ConversionMatrix::instance();
    for (const U dimensionless : {U::ngPerMl, U::dB, U::dBm, U::percent}) {
        for (const U other : enums::values<UnitType>()) {
            EXPECT_EQ(matrix.factor(dimensionless, other), dimensionless == other ? 1.0 : 0.0);
            EXPECT_EQ(matrix.factor(other, dimensionless), dimensionless == other ? 1.0 : 0.0);
        }
    }
    for (const U unit : enums::values<UnitType>()) {
        // The factor must be exactly 1 even for units whose table factor is 0, where a quotient of
        // factors would be 0 / 0.
        EXPECT_EQ(matrix.factor(unit, unit), 1.0);
    }
    EXPECT_EQ(matrix.factor(U::mm, U::cm), 0.1);
    EXPECT_EQ(matrix.factor(U::mm, U::mm2), 0.0);
    EXPECT_TRUE(units::isConvertible(boost::none, boost::none));
    EXPECT_FALSE(units::isConvertible(U::mm, boost::none));
    // Both units have the exponent -1 for time, so 1 kHz can be expressed in bpm.
    EXPECT_TRUE(Quantity(1, U::kHz).isConvertibleTo(U::bpm));
    EXPECT_FALSE(Quantity(1).isConvertibleTo(U::bpm));
}

// The right side is converted first, so 1 s against 999 ms compares 1 with 0.999 and gives 1.
// Where compare throws for units that do not convert, the equality operators just report a
// difference.
TEST(QuantityCompare, ConvertsIntoTheLeftUnit) {
    EXPECT_EQ(Quantity(1, U::s).compare(Quantity(1000, U::ms)), 0);
    EXPECT_EQ(Quantity(1, U::s).compare(Quantity(999, U::ms)), 1);
    EXPECT_EQ(Quantity(1, U::cm).compare(Quantity(11, U::mm)), -1);
    // NaN is neither less nor greater than 1, so the result is 0.
    EXPECT_EQ(Quantity(std::nan(""), U::cm).compare(Quantity(1, U::cm)), 0);
    EXPECT_THROW((void)Quantity(1, U::s).compare(Quantity(1, U::m)), QuantityException);
    EXPECT_THROW((void)Quantity(1, U::s).compare(Quantity(1)), QuantityException);

    EXPECT_EQ(Quantity(5, U::mm), Quantity(0.5, U::cm));
    EXPECT_NE(Quantity(1, U::s), Quantity(1, U::m));
    EXPECT_NE(Quantity(5, U::mm), Quantity(5));
    EXPECT_EQ(Quantity(5), Quantity(5));
}

TEST(QuantityToString, FixedDecimalsAndUnit) {
    EXPECT_EQ(Quantity(12.5, U::mm).toString(2), "12.50 mm");
    EXPECT_EQ(Quantity(3).toString(0), "3");
    // A value without a name must still format, since error and trace texts are built from it.
    EXPECT_EQ(Quantity(1, static_cast<UnitType>(77)).toString(1), "1.0 unknown units");
    EXPECT_EQ(Quantity(2, U::degrees).toString(1), "2.0 \xC2\xB0");
}

struct BestUnitCase {
    Quantity from;
    double value;
    boost::optional<UnitType> unit;
};

// The best unit is the one whose value is the fewest times away from 10. For 1.5e8 bytes, 150 MB
// is 15 times away and 0.15 GB about 67 times, so MB wins. Zero, dimensionless and unitless
// quantities keep what they have.
TEST(QuantityInBestUnit, Table) {
    const BestUnitCase cases[] = {
        {{1.5e9, U::bytes}, 1.5, U::GB},
        {{1.5e8, U::bytes}, 150, U::MB},
        {{0.05, U::m}, 5, U::cm},
        {{0.5, U::Hz}, 30, U::bpm},
        {{1.5, U::Hz}, 1.5, U::Hz},
        {{1, U::rad}, 57.29577951307855, U::degrees},
        {{0, U::bytes}, 0, U::bytes},
        {{1, U::dB}, 1, U::dB},
        {{12, boost::none}, 12, boost::none},
        // Equal magnitudes keep the earliest unit.
        {{1, U::mL}, 1, U::cm3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(3));
        const Quantity best = c.from.inBestUnit();
        EXPECT_EQ(best.value, c.value);
        EXPECT_EQ(best.unit, c.unit);
        EXPECT_EQ(c.from.toBestUnit().unit, c.unit);
    }
    // An infinite value never lands in a unit it cannot convert to.
    const Quantity infinite = Quantity(std::numeric_limits<double>::infinity(), U::ms).inBestUnit();
    // Infinity stays infinite in each time unit, so all of them tie and the earliest one, ns, is
    // taken in place of the original ms.
    EXPECT_EQ(infinite.unit, U::ns);
}

} // namespace
} // namespace qov
