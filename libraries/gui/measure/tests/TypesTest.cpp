/*
 * Pins the tables that describe measurement types by number: the primitives a type places, the
 * calculators fed by one primitive or by a pair, and its menu entry. Primitives and calculators
 * are tied together by name, so "velocity 1" has to be spelled alike in both. The lists are
 * compared as vectors, which makes their order part of the contract. Numbers outside the table are
 * covered last, where the functions differ in how they respond.
 */
#include "gui/measure/calculation/Types.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::measure {
namespace {

TEST(MeasurementTypes, PrimitivesAndCalculators) {
    const std::vector<PrimitiveInfo> doubleDistance{{PrimitiveType::line, "line 1", 0},
                                                    {PrimitiveType::line, "line 2", 3}};
    EXPECT_EQ(primitivesOf(1), doubleDistance);
    const std::vector<PrimitiveInfo> angles{{PrimitiveType::angle, "angle 1", 0},
                                            {PrimitiveType::angle, "angle 2", 1}};
    EXPECT_EQ(primitivesOf(3), angles);
    // Time and heart rate place the same primitive and differ by calculator only.
    const std::vector<PrimitiveInfo> horizontal{{PrimitiveType::horizontal, "horizontal", 0}};
    EXPECT_EQ(primitivesOf(9), horizontal);
    EXPECT_EQ(primitivesOf(10), horizontal);
    // A missing name makes at() throw, which the test framework reports as a failure.
    EXPECT_EQ(calculatorsOf(9).at("horizontal"),
              (std::vector<CalcOutput>{{OutputType::distance, Calculator::horizontalDistance}}));
    EXPECT_EQ(calculatorsOf(10).at("horizontal"),
              (std::vector<CalcOutput>{{OutputType::heartRate, Calculator::heartRate}}));

    // One primitive can feed several calculators: a single ellipse gives both perimeter and area.
    EXPECT_EQ(calculatorsOf(5).at("ellipse"),
              (std::vector<CalcOutput>{{OutputType::perimeter, Calculator::ellipsePerimeter},
                                       {OutputType::area, Calculator::ellipseArea}}));
    EXPECT_EQ(calculatorsOf(2).at("cross"),
              (std::vector<CalcOutput>{{OutputType::distance, Calculator::axisA},
                                       {OutputType::distance, Calculator::axisB},
                                       {OutputType::ratio, Calculator::axisRatio}}));
    // Angles have no result of their own here; type 3 gets its results from pairs, as the
    // DoubleCalculators test shows.
    EXPECT_TRUE(calculatorsOf(3).empty());

    const auto velocities = calculatorsOf(8);
    // Checked before begin() and rbegin() are dereferenced; with exactly two entries, those are
    // the whole container.
    ASSERT_EQ(velocities.size(), 2u);
    EXPECT_EQ(velocities.begin()->first, "velocity 1");
    EXPECT_EQ(velocities.rbegin()->first, "velocity 2");
}

TEST(MeasurementTypes, DoubleCalculators) {
    EXPECT_TRUE(doubleCalculatorsOf(0).empty());
    // The same pair of velocities appears twice, once for each ratio derived from it.
    const std::vector<DoubleCalcOutput> indices{
        {"velocity 1", "velocity 2", OutputType::ratio, DoubleCalculator::resistiveIndex},
        {"velocity 1", "velocity 2", OutputType::ratio, DoubleCalculator::sdRatio}};
    EXPECT_EQ(doubleCalculatorsOf(8), indices);
    // "angle 1" is the common partner: the others are each paired with it, not with one another.
    const std::vector<DoubleCalcOutput> angles{
        {"angle 1", "angle 2", OutputType::angle, DoubleCalculator::angleBetween},
        {"angle 1", "angle 3", OutputType::angle, DoubleCalculator::angleBetween}};
    EXPECT_EQ(doubleCalculatorsOf(3), angles);
}

// Letters are not unique: types 0 and 6 share "D" and differ by icon and context. A spectrum
// context does not imply a required unit either, as type 10 shows.
TEST(MeasurementTypes, MenuEntries) {
    struct Case {
        int type;
        const char* letter;
        const char* icon;
        ContextType context;
        boost::optional<UnitType> unit;
    };
    const Case cases[] = {
        {0, "D", "distance.svg", ContextType::bColor, boost::none},
        {3, "A", "angle.svg", ContextType::bColor, boost::none},
        {6, "D", "gate_distance.svg", ContextType::spectrum, UnitType::mm},
        {8, "V", "double_velocity.svg", ContextType::spectrum, UnitType::cmPerS},
        {10, "H", "heart.svg", ContextType::spectrum, boost::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(letterOf(c.type), c.letter);
        EXPECT_EQ(iconOf(c.type), c.icon);
        EXPECT_EQ(contextOf(c.type), c.context);
        // An empty expectation matches only an empty result, so the rows with boost::none also
        // prove that no unit is demanded.
        EXPECT_TRUE(requiredUnitOf(c.type) == c.unit);
    }
}

TEST(MeasurementTypes, OutOfRange) {
    // 11 lies just past type 10, the highest one used in these tests, and -1 lies below zero.
    for (const int type : {11, -1}) {
        try {
            letterOf(type);
            FAIL() << type;
        } catch (const std::runtime_error& e) {
            // The offending number is part of the text, for example "Unsupported measurement type:
            // 11".
            EXPECT_EQ(std::string(e.what()),
                      "Unsupported measurement type: " + std::to_string(type));
        }
        EXPECT_THROW(primitivesOf(type), std::runtime_error);
        EXPECT_THROW(calculatorsOf(type), std::runtime_error);
        EXPECT_THROW(iconOf(type), std::runtime_error);
        EXPECT_THROW(contextOf(type), std::runtime_error);
        // These two do not throw for an unknown type but answer with nothing, so a caller cannot
        // use them to detect a bad number.
        EXPECT_TRUE(doubleCalculatorsOf(type).empty());
        EXPECT_FALSE(requiredUnitOf(type));
    }
}

} // namespace
} // namespace qov::measure
