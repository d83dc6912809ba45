/*
 * Runs calculator entries over the primitives of one input and checks the outputs that come back.
 * Each entry names a primitive, optionally a second one, and carries its single and double
 * calculators as function pointers, which are replaced here by small functions with easily traced
 * results. An output survives if at least one calculator gave a value; its label is the entry's
 * own or a letter taken from the entry's position.
 */
#include "gui/measure/calculation/Calculation.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

boost::optional<Quantity> span(const InputQ& input, const std::vector<QPointF>& points) {
    if (points.size() < 2) {
        return boost::none;
    }
    return Quantity{points.back().x() - points.front().x(), input.units.x};
}

boost::optional<Quantity> nothing(const InputQ&, const std::vector<QPointF>&) {
    return boost::none;
}

// With the peaks 100 and 40 this is (100 - 40) / 100 = 0.6, a ratio without a unit. Both point
// lists must hold a point.
boost::optional<Quantity> index(const InputQ&, const std::vector<QPointF>& first,
                                const std::vector<QPointF>& second) {
    const double peak = first.front().y();
    return Quantity{(peak - second.front().y()) / peak, boost::none};
}

InputQ velocities() {
    InputQ input;
    input.units = {UnitType::ms, UnitType::cmPerS};
    input.id = QUuid::createUuid();
    input.label = "RI";
    input.primitives = {{"velocity 1", "", 6, {{0, 100}}}, {"velocity 2", "", 6, {{0, 40}}}};
    return input;
}

TEST(Calculation, DoubleCalculatorNamesTheOutputAfterItsPrimitives) {
    // The entry has no label and no single calculators, so the name has to come from the double
    // calculator and the label from position 0, giving "A".
    const std::vector<CalcEntry> entries{
        {"velocity 1",
         QString("velocity 2"),
         "",
         {},
         {{OutputType::ratio, DoubleCalculator::resistiveIndex, &index}}}};
    const std::vector<Output> outputs = calculateOutputs(velocities(), entries);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "resistive index(velocity 1,velocity 2)");
    EXPECT_EQ(outputs[0].label, "A");
    ASSERT_EQ(outputs[0].values.size(), 1u);
    // The kind of output is kept as a plain integer in the value, hence the cast.
    EXPECT_EQ(outputs[0].values[0].output, static_cast<std::int32_t>(OutputType::ratio));
    EXPECT_DOUBLE_EQ(outputs[0].values[0].value.value, 0.6);
    EXPECT_FALSE(outputs[0].values[0].value.unit);
}

// The first two entries give nothing, yet the third is still labelled "C": letters are not closed
// up. The fourth uses its own label but occupies D all the same, so the fifth is "E".
TEST(Calculation, LettersFollowEntryPositionsAndEmptyOutputsAreLeftOut) {
    InputQ input;
    input.units = {UnitType::mm, UnitType::mm};
    input.primitives = {{"line 1", "", 0, {{1, 0}, {4, 0}}}, {"line 2", "", 0, {{2, 0}}}};
    const SingleCalc distance{OutputType::distance, Calculator::distance, &span};
    const SingleCalc none{OutputType::distance, Calculator::distance, &nothing};
    const std::vector<CalcEntry> entries{
        {"line 2", {}, "", {distance}, {}},  // one point: no value
        {"missing", {}, "", {distance}, {}}, // primitive absent
        {"line 1", {}, "", {none, distance}, {}},
        {"line 1", {}, "len", {distance}, {}},
        // the second primitive is absent: the double calculator is skipped, the single kept
        {"line 1",
         QString("gone"),
         "",
         {distance},
         {{OutputType::ratio, DoubleCalculator::sdRatio, &index}}},
    };
    const std::vector<Output> outputs = calculateOutputs(input, entries);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].label, "C");
    EXPECT_EQ(outputs[0].name, "line 1");
    ASSERT_EQ(outputs[0].values.size(), 1u);
    // From x = 1 to x = 4. The calculator without a value that precedes it in the entry leaves no
    // gap in the values.
    EXPECT_DOUBLE_EQ(outputs[0].values[0].value.value, 3.0);
    EXPECT_TRUE(outputs[0].values[0].value.unit == boost::make_optional(UnitType::mm));
    EXPECT_EQ(outputs[1].label, "len");
    EXPECT_EQ(outputs[2].label, "E");
    // The name follows the double calculator even though it was skipped, and the one value is that
    // of the single calculator.
    EXPECT_EQ(outputs[2].name, "sd ratio(line 1,gone)");
    EXPECT_EQ(outputs[2].values.size(), 1u);
}

// Neither calculators without a value nor an empty entry list may leave an empty output behind.
TEST(Calculation, NothingComputedGivesNoOutputs) {
    const std::vector<CalcEntry> entries{
        {"velocity 1", {}, "", {{OutputType::velocity, Calculator::velocity, &nothing}}, {}}};
    EXPECT_TRUE(calculateOutputs(velocities(), entries).empty());
    EXPECT_TRUE(calculateOutputs(velocities(), {}).empty());
}

} // namespace
} // namespace qov::measure
