/*
 * Feeds the calculator hand-made measurements and checks what the formulas of the "obstetric" and
 * "assorted" fixture tables return. Tests build a calculator from a table and a label, then pass
 * calculate a lookup that resolves tags to quantities. A usable set of inputs gives a value with a
 * unit or without one. Missing or out-of-range values give an empty result, while wrong units and
 * faulty formulas throw. Expected numbers are written out from the formulas, so a change to the
 * fixture tables has to be matched here.
 */
#include "gui/measure/calculation/TableCalculator.h"

#include "gui/measure/tests/MeasureFixtures.h"

#include "core/units/QuantityException.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace qov::measure {
namespace {

using U = UnitType;
using Values = std::map<QString, Quantity>;

// The map is captured by value, so the lookup stays valid after the braced temporary the tests
// pass in is gone.
TableCalculator::Lookup lookupOf(const Values& values) {
    return [values](const QString& tag) -> boost::optional<Quantity> {
        const auto found = values.find(tag);
        // The explicit optional gives both branches of the conditional a common type; boost::none
        // and a bare Quantity have none.
        return found == values.end() ? boost::none : boost::optional<Quantity>(found->second);
    };
}

TableCalculator calculator(const char* table, const char* label) {
    return TableCalculator(test::tableEquation(table, label));
}

TEST(TableCalculator, BuiltFromTheTableEquation) {
    const TableCalculator ga = calculator("obstetric", "GA");
    EXPECT_EQ(ga.id, QUuid("{2a0c6e51-4b7d-4f2e-9d13-8c5b7a9e0f21}"));
    EXPECT_EQ(ga.tag, "gestational age");
    EXPECT_TRUE(ga.units == U::weeks);
    // Asserted first, since the at() below would throw on a missing key.
    ASSERT_EQ(ga.inputs.count("hc"), 1u);
    EXPECT_EQ(ga.inputs.at("hc").tag, "head circumference");
    EXPECT_EQ(ga.inputTags, std::vector<QString>{"head circumference"});
    // One matching tag is enough. The calculator's own result tag does not count as an input, as
    // the next check shows.
    EXPECT_TRUE(ga.usesAnyTag({"biparietal diameter", "head circumference"}));
    EXPECT_FALSE(ga.usesAnyTag({"gestational age"}));

    // Held in growing lists by their users: moves keep the parsed formula.
    std::vector<TableCalculator> held;
    // Nothing is reserved, so growing to three elements can relocate the earlier ones, which has
    // to work by moving because the type cannot be copied.
    for (const char* label : {"GA", "EFW", "AFI"}) {
        held.emplace_back(test::tableEquation("obstetric", label));
    }
    TableCalculator moved = std::move(held.front());
    EXPECT_EQ(moved.tag, "gestational age");
    EXPECT_TRUE(moved.calculate(lookupOf({{"head circumference", Quantity(30, U::cm)}})));
    static_assert(!std::is_copy_constructible_v<TableCalculator>);

    // The closing parenthesis is missing. The constructor itself has to throw, so a malformed
    // formula is noticed before any calculation.
    Equation broken = test::tableEquation("obstetric", "GA");
    broken.equation = QStringLiteral("(8.96 + {hc}");
    EXPECT_THROW(TableCalculator{broken}, std::exception);
}

TEST(TableCalculator, ForcedUnitsConvertInputsAndCheckTheResultRange) {
    const TableCalculator ga = calculator("obstetric", "GA");
    // 300 mm enters the formula as 30 (cm); the result takes the declared unit.
    const auto fromMm = ga.calculate(lookupOf({{"head circumference", Quantity(300, U::mm)}}));
    ASSERT_TRUE(fromMm);
    // 8.96 + 16.2 + 8.1 = 33.26 weeks. Entering 300 unconverted would make the cubic term alone
    // 8100.
    EXPECT_NEAR(fromMm->value, 8.96 + 0.54 * 30 + 0.0003 * 27000, 1e-9);
    EXPECT_EQ(fromMm->unit, U::weeks);
    const auto fromCm = ga.calculate(lookupOf({{"head circumference", Quantity(30, U::cm)}}));
    ASSERT_TRUE(fromCm);
    EXPECT_NEAR(fromCm->value, fromMm->value, 1e-9);

    // Beyond 42 weeks, and nothing to look up.
    EXPECT_FALSE(ga.calculate(lookupOf({{"head circumference", Quantity(60, U::cm)}})));
    // At 60 cm the formula gives 8.96 + 32.4 + 64.8 = 106.16 weeks. Both this and the missing
    // input yield an empty result instead of an exception.
    EXPECT_FALSE(ga.calculate(lookupOf({})));
    // A value without unit cannot be brought into centimetres.
    EXPECT_THROW(ga.calculate(lookupOf({{"head circumference", Quantity(30)}})), QuantityException);
    // A unit is present here, but a time cannot become a length.
    EXPECT_THROW(ga.calculate(lookupOf({{"head circumference", Quantity(30, U::s)}})),
                 QuantityException);
}

TEST(TableCalculator, InputRangesAreInclusive) {
    const TableCalculator efw = calculator("obstetric", "EFW");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double weeks;
        bool value;
    };
    for (const Case& c : {Case{10, true}, Case{40, true}, Case{9.999, false}, Case{40.001, false},
                          Case{nan, false}}) {
        SCOPED_TRACE(c.weeks);
        const auto result =
            efw.calculate(lookupOf({{"gestational age", Quantity(c.weeks, U::weeks)}}));
        ASSERT_EQ(bool(result), c.value);
        if (result) {
            // 10 weeks gives exp(3.544), about 34.6 g, and 40 weeks gives exp(8.194), about 3619
            // g.
            EXPECT_NEAR(result->value,
                        std::exp(0.578 + 0.332 * c.weeks - 0.00354 * c.weeks * c.weeks), 1e-9);
            EXPECT_EQ(result->unit, U::g);
        }
    }
}

TEST(TableCalculator, OptionalReferences) {
    const TableCalculator afi = calculator("obstetric", "AFI");
    EXPECT_FALSE(afi.calculate(lookupOf({})));
    // One of the references is enough: the absent "afi 1" adds nothing to the sum. With none at
    // all, as above, there is no result.
    const auto one = afi.calculate(lookupOf({{"afi 2", Quantity(3, U::cm)}}));
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->value, 3);
    EXPECT_EQ(one->unit, U::cm);
    // Without forced units the arithmetic keeps the declared input units.
    const auto both =
        afi.calculate(lookupOf({{"afi 1", Quantity(30, U::mm)}, {"afi 2", Quantity(2, U::cm)}}));
    ASSERT_TRUE(both);
    // 30 mm counts as 3 cm, plus 2 cm makes 5; adding the bare numbers would give 32.
    EXPECT_DOUBLE_EQ(both->value, 5);
    EXPECT_EQ(both->unit, U::cm);
}

TEST(TableCalculator, UnitsKeptWithoutForcedUnits) {
    const TableCalculator ratio = calculator("assorted", "ICA/CCA PSV");
    const auto r = ratio.calculate(lookupOf({{"rt ica::velocity 1", Quantity(1, U::mPerS)},
                                             {"rt cca::velocity 1", Quantity(50, U::cmPerS)}}));
    ASSERT_TRUE(r);
    // 1 m/s is 100 cm/s, and 100 / 50 = 2. The units cancel, so the ratio carries none.
    EXPECT_DOUBLE_EQ(r->value, 2);
    EXPECT_FALSE(r->unit);

    const TableCalculator volume = calculator("assorted", "Volume");
    const auto v = volume.calculate(lookupOf({{"distance 1", Quantity(10, U::mm)},
                                              {"distance 2", Quantity(2, U::cm)},
                                              {"distance 3", Quantity(3, U::cm)}}));
    ASSERT_TRUE(v);
    // 10 mm is 1 cm, so the product is 1 * 2 * 3 = 6 cubic centimetres, and a factor of pi/6 turns
    // it into pi.
    EXPECT_NEAR(v->value, M_PI, 1e-9);
    EXPECT_EQ(v->unit, U::cc);
}

TEST(TableCalculator, Errors) {
    try {
        calculator("assorted", "PPSA")
            .calculate(lookupOf({{"prostate volume", Quantity(30, U::cc)}}));
        // FAIL returns from the test, so a calculation that does not throw also skips the cases
        // below.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Table for predicted psa has equation that outputs units of ng/mL");
    }
    try {
        calculator("assorted", "Flag").calculate(lookupOf({}));
        FAIL();
    } catch (const std::runtime_error& e) {
        // The formula yields a boolean where a quantity is needed. The whole text is compared, so
        // rewording the message breaks this check.
        EXPECT_STREQ(
            e.what(),
            "Attempt to retrieve parameter 'equation' as type quantity when type is boolean");
    }
    // std::out_of_range is a logic_error, so a handler for std::runtime_error like those above
    // would not catch it.
    EXPECT_THROW(calculator("assorted", "Undeclared")
                     .calculate(lookupOf({{"distance 1", Quantity(1, U::cm)}})),
                 std::out_of_range);
    // An empty lookup is refused even though this formula never needs one; the next test shows
    // that it makes no lookup calls.
    EXPECT_THROW(calculator("assorted", "Plain").calculate(TableCalculator::Lookup()),
                 std::bad_function_call);
}

TEST(TableCalculator, NoReferencesNoLookup) {
    int calls = 0;
    // The lookup counts its calls and finds nothing, so the result can only come from the
    // constants in the formula.
    const auto result = calculator("assorted", "Plain").calculate([&calls](const QString&) {
        ++calls;
        return boost::optional<Quantity>();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 6);
    EXPECT_FALSE(result->unit);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace qov::measure
