/*
 * Checks the calculations that are derived while measurements are on screen. Each test sets a
 * workflow and an exam, passes screen measurements to update() and reads the outcome from the last
 * liveCalcsUpdated signal. The workflow decides which tables apply, the screen supplies the inputs
 * first, and the exam's last session fills in what is still needed. The list is recomputed only
 * when the live values differ from those of the previous update, so a test that wants a new result
 * has to change them.
 */
#include "gui/measure/calculation/LiveCalcs.h"

#include "gui/measure/tests/MeasureFixtures.h"
#include "gui/workflow/Workflow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

using Calcs = std::vector<LiveCalcPtr>;

// Builds a measurement whose result carries the input's id and a single output line with the given
// values. The number of values matters: only a measurement with exactly one feeds a calculation in
// these tests.
ScreenMeasurement screen(const char* tag, boost::optional<exam::GroupRef> group,
                         std::vector<OutputValue> values) {
    auto input = std::make_shared<InputQ>();
    input->id = QUuid::createUuid();
    input->tag = QString(tag);
    input->group = std::move(group);
    auto result = std::make_shared<Result>();
    result->id = input->id;
    result->outputs = {{"line 1", "A", std::move(values)}};
    return {input, result};
}

ScreenMeasurement screen(const char* tag, boost::optional<exam::GroupRef> group, double value,
                         UnitType unit) {
    return screen(tag, std::move(group), {{0, Quantity{value, unit}}});
}

// The stored counterpart of screen(): the same line with one value, but the unit is kept as its
// integer.
exam::Measurement stored(const char* tag, boost::optional<exam::GroupRef> group, double value,
                         UnitType unit) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.tag = QString(tag);
    m.group = std::move(group);
    m.labels = {{"line 1", "A", {{0, value, static_cast<std::int32_t>(unit)}}}};
    return m;
}

struct LiveCalcsTest : ::testing::Test {
    LiveCalcs live;
    QSignalSpy spy{&live, &LiveCalcs::liveCalcsUpdated};

    // The calculations are the signal's third argument, the measurements its second. Call it only
    // after an update: the last entry of an empty spy does not exist.
    Calcs last() const { return spy.last().at(2).value<Calcs>(); }
};

TEST_F(LiveCalcsTest, OnScreenValuesGiveTableValuesAndEqualInputReusesThem) {
    live.setWorkflow(test::fixtureWorkflow("obstetric"));
    const std::vector<ScreenMeasurement> measurements{
        screen("biparietal diameter", boost::none, 60, UnitType::mm),
        // two values, or a tag no table reads: no part
        screen("head circumference", boost::none,
               {{0, Quantity{250, UnitType::mm}}, {3, Quantity{1, UnitType::mm2}}}),
        screen("femur length", boost::none, 40, UnitType::mm)};

    live.update(ContextType::bColor, measurements); // no exam yet: nothing computed
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(last().empty());
    // The measurements are passed on even when nothing could be computed from them.
    EXPECT_EQ(spy.last().at(1).value<std::vector<ScreenMeasurement>>().size(), 3u);

    live.setExam(std::make_shared<const exam::Exam>());
    live.update(ContextType::bColor, measurements); // same live values: cached list again
    EXPECT_TRUE(last().empty());

    std::vector<ScreenMeasurement> changed = measurements;
    // 6 cm is as long as 60 mm, but value, unit and id are new, so the cached list no longer
    // applies and the exam set above takes effect.
    changed[0] = screen("biparietal diameter", boost::none, 6, UnitType::cm);
    live.update(ContextType::bColor, changed);
    const Calcs calcs = last();
    ASSERT_EQ(calcs.size(), 1u);
    EXPECT_EQ(calcs[0]->label, "GA");
    EXPECT_EQ(calcs[0]->tag, "gestational age");
    ASSERT_TRUE(calcs[0]->value);
    // The formula takes centimetres: 9.54 + 8.892 + 6.0336 = 24.4656, where 36 is 6 squared.
    EXPECT_NEAR(calcs[0]->value->value, 9.54 + 1.482 * 6 + 0.1676 * 36, 1e-9);
    ASSERT_EQ(calcs[0]->inputs.size(), 1u);
    EXPECT_EQ(calcs[0]->inputs[0].label, "BPD");
    EXPECT_TRUE(calcs[0]->inputs[0].measurement == boost::make_optional(changed[0].input->id));

    live.update(ContextType::bColor, changed);
    EXPECT_EQ(last(), calcs); // the very same objects
    // An empty screen gives an empty list, not the one cached for the previous update.
    live.update(ContextType::spectrum, {});
    EXPECT_TRUE(last().empty());
}

TEST_F(LiveCalcsTest, AnUnusableInputOrAFailingFormulaGivesTheCalculationWithoutValue) {
    // Works on a copy, so the added measurement does not reach the workflow that the fixture
    // function returned.
    auto prostate = std::make_shared<workflow::Workflow>(*test::fixtureWorkflow("assorted"));
    workflow::Measurement volume;
    volume.tag = QString("prostate volume");
    volume.label = "PV";
    prostate->measurements.push_back(volume);
    struct Case {
        std::shared_ptr<const workflow::Workflow> workflow;
        ScreenMeasurement measured;
        const char* tag;
        bool inputHasValue;
    };
    const std::vector<Case> cases{
        // An angle cannot be brought into centimetres.
        {test::fixtureWorkflow("obstetric"),
         screen("biparietal diameter", boost::none, 60, UnitType::degrees), "gestational age",
         false},
        // The input converts, but the formula gives a unit where the table forces none.
        {prostate, screen("prostate volume", boost::none, 30, UnitType::cc), "predicted psa",
         true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        live.setWorkflow(c.workflow);
        live.setExam(std::make_shared<const exam::Exam>());
        live.update(ContextType::bColor, {c.measured});
        const Calcs calcs = last();
        ASSERT_EQ(calcs.size(), 1u);
        EXPECT_EQ(calcs[0]->tag, c.tag);
        EXPECT_FALSE(calcs[0]->value);
        ASSERT_EQ(calcs[0]->inputs.size(), 1u);
        EXPECT_TRUE(calcs[0]->inputs[0].measurement == boost::make_optional(c.measured.input->id));
        // Shows where the calculation failed: the angle is lost at the input, while the volume
        // converts and only the formula's outcome is missing.
        EXPECT_EQ(calcs[0]->inputs[0].value.has_value(), c.inputHasValue);
    }
}

TEST_F(LiveCalcsTest, InputsComeFromTheScreenThenTheLastSessionOfTheSameGroup) {
    live.setWorkflow(test::fixtureWorkflow("assorted"));
    const exam::GroupRef prevoid{"prevoid", 0};
    auto exam = std::make_shared<exam::Exam>();
    exam->groups = {{"Prevoid", "Pre", "prevoid", 0}};
    exam::Session earlier;
    earlier.measurements = {stored("distance 3", prevoid, 9, UnitType::cm)};
    exam::Session current;
    const exam::Measurement kept = stored("distance 3", prevoid, 30, UnitType::mm);
    const exam::Measurement trashed = stored("distance 3", prevoid, 8, UnitType::cm);
    // Only the 30 mm one qualifies. The others each break one condition: 9 cm is in an earlier
    // session, 7 cm has no group, 8 cm is in the trash. All lengths differ, so picking a wrong one
    // would show in the volume.
    current.measurements = {kept, stored("distance 3", boost::none, 7, UnitType::cm), trashed};
    // A trashed measurement stays in the session's list; its id here is what excludes it.
    current.trash = {trashed.id};
    exam->sessions = {earlier, current};
    live.setExam(exam);

    const std::vector<ScreenMeasurement> measurements{
        screen("distance 1", prevoid, 10, UnitType::mm),
        screen("distance 2", prevoid, 2, UnitType::cm)};
    live.update(ContextType::bColor, measurements);
    const Calcs calcs = last();
    ASSERT_EQ(calcs.size(), 1u); // distance 2 fed the first one and gets none of its own
    const LiveCalc& volume = *calcs[0];
    // The group's short text "Pre" is put before the name of the calculation.
    EXPECT_EQ(volume.label, "Pre Volume");
    EXPECT_TRUE(volume.group == boost::make_optional(prevoid));
    ASSERT_EQ(volume.inputs.size(), 3u);
    const std::vector<QString> labels{volume.inputs[0].label, volume.inputs[1].label,
                                      volume.inputs[2].label};
    EXPECT_EQ(labels, (std::vector<QString>{"D1", "D2", "D3"}));
    EXPECT_TRUE(volume.inputs[1].measurement == boost::make_optional(measurements[1].input->id));
    EXPECT_TRUE(volume.inputs[2].measurement == boost::make_optional(kept.id));
    ASSERT_TRUE(volume.inputs[0].value);
    EXPECT_TRUE(volume.inputs[0].value->unit == boost::make_optional(UnitType::cm));
    // Inputs are brought to the unit of the formula, so 10 mm becomes 1 cm.
    EXPECT_DOUBLE_EQ(volume.inputs[0].value->value, 1.0);
    ASSERT_TRUE(volume.value);
    // pi / 6 times 1, 2 and 3 cm, with the stored 30 mm as the 3: about 3.1416 cubic centimetres.
    EXPECT_NEAR(volume.value->valueIn(UnitType::cm3), 3.14159265358979 / 6 * 1 * 2 * 3, 1e-9);

    // Without a stored third distance the volume has no value.
    current.measurements = {trashed};
    exam->sessions = {earlier, current};
    live.setExam(exam);
    // The swapped order makes the input differ from the previous update; equal live values would
    // bring back the cached list, as in the first test. It also shows that either distance can
    // come first and still yield one calculation.
    live.update(ContextType::bColor, {measurements[1], measurements[0]});
    ASSERT_EQ(last().size(), 1u);
    // The third input keeps its place without a value: the 9 cm of the earlier session is not used
    // as a fallback.
    EXPECT_FALSE(last()[0]->inputs[2].value);
    EXPECT_FALSE(last()[0]->value);
}

TEST_F(LiveCalcsTest, AWorkflowWhoseTablesFailLeavesNoLiveCalculations) {
    live.setExam(std::make_shared<const exam::Exam>());
    auto broken = std::make_shared<workflow::Workflow>(*test::fixtureWorkflow("obstetric"));
    // One unknown author is enough to lose the obstetric tables too, which gave a gestational age
    // from a biparietal diameter in the first test. The failure must not leave setWorkflow as an
    // exception, and update() still has to send its signal, with an empty list.
    broken->authors.push_back(QStringLiteral("no such table"));
    live.setWorkflow(broken);
    live.update(ContextType::bColor,
                {screen("biparietal diameter", boost::none, 60, UnitType::mm)});
    EXPECT_TRUE(last().empty());
}

} // namespace
} // namespace qov::measure
