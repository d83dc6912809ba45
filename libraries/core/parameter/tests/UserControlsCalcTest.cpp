/*
 * Tests how a UserControlsCalc record is read from a map of named values. Each field is looked up
 * under a prefix plus its name, converted to the field's unit and checked against its bounds. A
 * missing or out-of-range field gives no record, whereas a wrong kind or unit throws, and the
 * tests keep these two apart. They mostly start from validValues() and change one entry, so that
 * the outcome can be put down to that entry.
 */
#include "core/parameter/UserControlsCalc.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using U = UnitType;
using Values = std::map<std::string, ValueVariant>;

// A complete map within all bounds. The numbers differ from field to field, so that a mix-up of
// two fields shows in the comparison.
Values validValues() {
    return {{"top gain", Quantity(1, U::dB)},    {"center gain", Quantity(2, U::dB)},
            {"bottom gain", Quantity(3, U::dB)}, {"target depth", Quantity(4, U::cm)},
            {"gamma offset", Quantity(0.25)},    {"autoGainEnabled", true}};
}

TEST(UserControlsCalc, NamesFollowTheFieldOrderUnderAPrefix) {
    EXPECT_EQ(UserControlsCalc::names(""),
              (std::vector<std::string>{"top gain", "center gain", "bottom gain", "target depth",
                                        "gamma offset", "autoGainEnabled"}));
    // The predicate says which fields to skip. Here it skips all but index 3, and skipped names
    // are missing from the list.
    EXPECT_EQ(UserControlsCalc::names("b ", [](std::size_t index) { return index != 3; }),
              std::vector<std::string>{"b target depth"});
}

TEST(UserControlsCalc, ReadsEveryFieldWithItsUnit) {
    auto values = validValues();
    // 100 mm must arrive as 10, since the record holds the depth in centimetres.
    values["target depth"] = Quantity(100, U::mm);
    const auto read = readUserControlsCalc(values, "");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (UserControlsCalc{1, 2, 3, 10, 0.25, true}));

    Values prefixed;
    for (const auto& [name, value] : validValues()) {
        prefixed["x " + name] = value;
    }
    EXPECT_TRUE(readUserControlsCalc(prefixed, "x "));
    // All values are there, but under other names, which counts as missing and not as an error.
    EXPECT_FALSE(readUserControlsCalc(prefixed, ""));
}

// Gains run from -20 to 20 dB, the depth from 0 to 50 cm and the gamma offset from -0.5 to 0.5.
// The check follows the conversion, so 500 mm is exactly the upper depth bound. NaN counts as
// outside.
TEST(UserControlsCalc, BoundsAreInclusiveAndABrokenBoundGivesNoRecord) {
    struct Case {
        const char* name;
        Quantity value;
        bool read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"top gain", Quantity(-20, U::dB), true},
        {"top gain", Quantity(20, U::dB), true},
        {"center gain", Quantity(-20, U::dB), true},
        {"bottom gain", Quantity(20, U::dB), true},
        {"top gain", Quantity(20.001, U::dB), false},
        {"bottom gain", Quantity(-21, U::dB), false},
        {"target depth", Quantity(0, U::cm), true},
        {"target depth", Quantity(50, U::cm), true},
        {"target depth", Quantity(500, U::mm), true},
        {"target depth", Quantity(50.0001, U::cm), false},
        {"target depth", Quantity(-0.1, U::cm), false},
        {"gamma offset", Quantity(-0.5), true},
        {"gamma offset", Quantity(0.5), true},
        {"gamma offset", Quantity(0.51), false},
        {"top gain", Quantity(nan, U::dB), false},
        {"gamma offset", Quantity(nan), false},
    };
    for (const auto& each : cases) {
        auto values = validValues();
        values[each.name] = each.value;
        boost::optional<UserControlsCalc> read;
        // The result is assigned to a variable declared outside the macro, so that it can be
        // examined afterwards. A broken bound must show up as an empty result, never as an
        // exception.
        EXPECT_NO_THROW(read = readUserControlsCalc(values, "")) << each.name;
        EXPECT_EQ(read.has_value(), each.read) << each.name << " " << each.value.value;
    }
}

TEST(UserControlsCalc, MissingFieldsAndEmptyMapsGiveNoRecord) {
    auto values = validValues();
    values.erase("autoGainEnabled");
    EXPECT_FALSE(readUserControlsCalc(values, ""));
    // Skipping every field needs no value at all, yet an empty map still gives no record.
    EXPECT_FALSE(readUserControlsCalc({}, "", [](std::size_t) { return true; }));

    // Skipped fields keep their defaults and need no value.
    values = validValues();
    values.erase("target depth");
    const auto read =
        readUserControlsCalc(values, "", [](std::size_t index) { return index == 3; });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->targetDepth, 0.0);
}

// Values that are present but unusable are errors, in contrast to missing ones. The number 1 is
// not taken as true, and an equation text is not evaluated.
TEST(UserControlsCalc, WrongKindsAndUnitsThrow) {
    auto values = validValues();
    values["top gain"] = std::string("{a} + 1");
    EXPECT_EQ(errorOf([&] { readUserControlsCalc(values, ""); }),
              "Attempt to retrieve parameter 'equation' as type quantity when type is string");

    values = validValues();
    values["autoGainEnabled"] = Quantity(1);
    EXPECT_EQ(errorOf([&] { readUserControlsCalc(values, ""); }),
              "Attempt to retrieve parameter 'equation' as type boolean when type is quantity");

    // Units are strict both ways: a gain without a unit fails, and so does a gamma offset with
    // one.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, Quantity>>{{"top gain", Quantity(3)},
                                                       {"target depth", Quantity(3, U::dB)},
                                                       {"gamma offset", Quantity(0.1, U::dB)}}) {
        values = validValues();
        values[name] = value;
        EXPECT_ANY_THROW(readUserControlsCalc(values, "")) << name;
    }
}

// Called directly, checkRanges() throws and names field, value and bound. The second record breaks
// two bounds, bottom gain and target depth, and the one earlier in field order is reported.
TEST(UserControlsCalc, CheckRangesNamesTheFirstBrokenBound) {
    EXPECT_EQ(errorOf([] { UserControlsCalc{25, 0, 0, 0, 0, false}.checkRanges(); }),
              "Value 25 for top gain is greater than max of 20");
    EXPECT_EQ(errorOf([] { UserControlsCalc{0, 0, -25, -1, 0, false}.checkRanges(); }),
              "Value -25 for bottom gain is less than min of -20");
    EXPECT_NO_THROW((UserControlsCalc{20, -20, 0, 50, 0.5, true}.checkRanges()));
}

} // namespace
} // namespace qov::parameter
