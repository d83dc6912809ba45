/*
 * Checks how SessionCalculations turns a session's tagged measurements into averages and table
 * results. An update files each value as a sample under its group and tag, averages the samples,
 * evaluates the equations on the averages and files their results as new samples, pass after pass
 * until nothing changes or the pass limit is reached. It reports values and removals in an
 * EquationUpdate and leaves the session alone; applyUpdate then stores them. Tests that look for
 * removals, or for an empty second update, must therefore apply the first update before calling
 * update again.
 */
#include "gui/measure/calculation/SessionCalculations.h"

#include "core/log/Hub.h"
#include "gui/measure/tests/MeasureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qov::measure {
namespace {

using test::tableEquation;

// These keys refer to the groups listed below by type and index. The index starts at 0 while the
// display names start at 1, so fetus1 is the group shown as Fetus 2.
const exam::GroupRef fetus0{"fetus", 0};
const exam::GroupRef fetus1{"fetus", 1};
const std::vector<exam::Group> groups{{"Fetus 1", "F1", "fetus", 0}, {"Fetus 2", "F2", "fetus", 1}};

// Works on its own copy, so the ungrouped equation can still be used, as the cyclic test does with
// both forms.
Equation inGroup(Equation e, const char* group) {
    e.group = QString(group);
    return e;
}

// Makes a measurement with one label holding one value, the form that is filed under the bare tag.
// Tests that need another form replace the labels afterwards.
exam::Measurement measured(const char* tag, GroupKey group, double value, UnitType unit) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.tag = QString(tag);
    m.group = std::move(group);
    m.labels = {{"line", "A", {{0, value, static_cast<std::int32_t>(unit)}}}};
    return m;
}

// Finds the value of one equation in one group, or null if the update has none. The pointer leads
// into the update's own list, so it must be looked up again after the update is assigned anew.
const exam::EquationValue* calculation(const EquationUpdate& u, const QUuid& id,
                                       const GroupKey& group) {
    // The last entry is the newest value of an equation.
    const exam::EquationValue* found = nullptr;
    for (const auto& c : u.calculations) {
        if (c.id == id && c.group == group) {
            found = &c;
        }
    }
    return found;
}

// The same formula as the text given to the BPD equations below, with the diameter in cm. It gives
// 24.4656 for 6 cm and 21.14 for 5 cm.
double gaOfBpd(double cm) {
    return 9.54 + 1.482 * cm + 0.1676 * cm * cm;
}

TEST(SessionCalculations, MeasurementsOfATagAreAveragedAndTrashRemovesOne) {
    const Equation ga = inGroup(tableEquation("obstetric", "GA"), "fetus");
    // The fixture lookup finds the first GA of the table (over the head circumference).
    Equation bpdGa = ga;
    // Equations are told apart by id, so the altered copy needs its own.
    bpdGa.id = QUuid::createUuid();
    bpdGa.inputs = {{"biparietal diameter", "bpd", UnitType::cm, boost::none}};
    bpdGa.equation = "9.54 + (1.482 * {bpd}) + (0.1676 * {bpd}^2)";

    exam::Session session;
    session.measurements = {measured("biparietal diameter", fetus0, 50, UnitType::mm),
                            measured("biparietal diameter", fetus0, 7, UnitType::cm)};
    SessionCalculations state;
    EquationUpdate u = state.update(groups, session, {bpdGa});
    const auto* value = calculation(u, bpdGa.id, fetus0);
    ASSERT_TRUE(value);
    // The mean is taken in the first sample's unit: (50 mm + 70 mm) / 2.
    EXPECT_NEAR(value->value, gaOfBpd(6.0), 1e-9);
    EXPECT_EQ(value->label, "Fetus 1 GA");
    ASSERT_EQ(u.averages.size(), 2u); // the measured tag and the GA
    EXPECT_EQ(u.averages[0].name, "biparietal diameter");
    EXPECT_EQ(u.averages[0].ids.size(), 2u);
    // The average stays in mm, the unit of the first sample, while the equation asks for cm; the
    // 60 mm must be converted to 6 before it enters the formula.
    EXPECT_DOUBLE_EQ(u.averages[0].value, 60.0);

    // Trashing only adds the id to a list. The measurement itself stays in the session, so the
    // update has to filter it out, which leaves 50 mm alone.
    session.trash.push_back(session.measurements[1].id);
    u = state.update(groups, session, {bpdGa});
    value = calculation(u, bpdGa.id, fetus0);
    ASSERT_TRUE(value);
    EXPECT_NEAR(value->value, gaOfBpd(5.0), 1e-9);
    ASSERT_FALSE(u.averages.empty());
    EXPECT_EQ(u.averages[0].ids, std::vector<QUuid>{session.measurements[0].id});
}

TEST(SessionCalculations, AveragedEquationsFeedTheNextPassAndSyncedSessionsGiveNothing) {
    // The equations form a chain: GA feeds EFW, and EFW feeds the ratio. They are listed below
    // with the ratio first, so one run through the list cannot settle them.
    const Equation efw = tableEquation("obstetric", "EFW");
    const Equation ratio = tableEquation("obstetric", "Weight ratio");
    Equation byHc = tableEquation("obstetric", "GA");
    Equation byBpd = byHc;
    byBpd.id = QUuid::createUuid();
    byBpd.inputs = {{"biparietal diameter", "bpd", UnitType::cm, boost::none}};
    byBpd.equation = "9.54 + (1.482 * {bpd}) + (0.1676 * {bpd}^2)";
    // Listed twice, as chained table lists may list an equation: one calculator only.
    const std::vector<Equation> equations{ratio, efw, byHc, byBpd, byHc};

    exam::Session session;
    session.measurements = {measured("head circumference", boost::none, 25, UnitType::cm),
                            measured("biparietal diameter", boost::none, 6, UnitType::cm)};
    SessionCalculations state;
    const EquationUpdate u = state.update({}, session, equations);
    const GroupCalculations& group = state.state().at(boost::none);
    // Five entries, but byHc appears twice under one id, which leaves four calculators.
    EXPECT_EQ(group.calculators.size(), 4u);

    // Worked through, the head gives 27.1475 weeks and the BPD 24.4656. Both equations share the
    // tag gestational age, so their results are averaged to about 25.81, and the weight is
    // computed from that mean and not from either value.
    const double hcGa = 8.96 + 0.540 * 25 + 0.0003 * 25 * 25 * 25;
    const double ga = (hcGa + gaOfBpd(6.0)) / 2;
    const double weight = std::exp(0.578 + 0.332 * ga - 0.00354 * ga * ga);
    EXPECT_NEAR(group.averages.at("gestational age").value, ga, 1e-9);
    const auto* efwValue = calculation(u, efw.id, boost::none);
    ASSERT_TRUE(efwValue);
    EXPECT_NEAR(efwValue->value, weight, 1e-6);
    const auto* ratioValue = calculation(u, ratio.id, boost::none);
    ASSERT_TRUE(ratioValue);
    EXPECT_NEAR(ratioValue->value, weight / 1000, 1e-9);
    // GA values appear in pass 1, EFW in pass 2, the ratio in pass 3; pass 4 changes nothing.
    EXPECT_EQ(group.lastPasses, 4);

    // The results have to be in the session before the second update; that update compares against
    // the stored values and would otherwise have something to report.
    ASSERT_TRUE(applyUpdate(u, session.equationValues, session.namedValues));
    const EquationUpdate again = state.update({}, session, equations);
    EXPECT_TRUE(again.empty());
    // With the results already stored, the first pass finds no change and ends the loop.
    EXPECT_EQ(state.state().at(boost::none).lastPasses, 1);
}

TEST(SessionCalculations, GroupsAreSeparateAndOutOfRangeValuesAreRemoved) {
    Equation ga = inGroup(tableEquation("obstetric", "GA"), "fetus");
    exam::Session session;
    // The third head has the same value as that of fetus 1 but no group, so a result for it could
    // only come from wrongly applying the grouped formula.
    session.measurements = {measured("head circumference", fetus0, 25, UnitType::cm),
                            measured("head circumference", fetus1, 30, UnitType::cm),
                            measured("head circumference", boost::none, 30, UnitType::cm)};
    SessionCalculations state;
    EquationUpdate u = state.update(groups, session, {ga});
    ASSERT_TRUE(calculation(u, ga.id, fetus0));
    ASSERT_TRUE(calculation(u, ga.id, fetus1));
    EXPECT_FALSE(calculation(u, ga.id, boost::none)); // an ungrouped key has no grouped formula
    EXPECT_EQ(calculation(u, ga.id, fetus0)->label, "Fetus 1 GA");
    EXPECT_EQ(calculation(u, ga.id, fetus1)->label, "Fetus 2 GA");
    EXPECT_NE(calculation(u, ga.id, fetus0)->value, calculation(u, ga.id, fetus1)->value);
    ASSERT_TRUE(applyUpdate(u, session.equationValues, session.namedValues));

    // Fetus 2's head now gives a GA below the range: its stored value goes.
    session.measurements[1].labels[0].values[0].value = 1;
    u = state.update(groups, session, {ga});
    // A head of 1 cm gives about 9.5 weeks. Just one removal may be reported, since the value of
    // fetus 1 still holds.
    ASSERT_EQ(u.removedCalculations.size(), 1u);
    EXPECT_EQ(u.removedCalculations[0].id, ga.id);
    EXPECT_TRUE(u.removedCalculations[0].group == GroupKey(fetus1));
    // The average built from the removed result has to go too, or equations fed by gestational age
    // would keep using it. It is searched for by tag and group because its place in the list is
    // not fixed here.
    const auto gaAverage = std::find_if(
        u.removedAverages.begin(), u.removedAverages.end(), [](const AverageRemoval& r) {
            return r.tag == "gestational age" && r.group == GroupKey(fetus1);
        });
    EXPECT_NE(gaAverage, u.removedAverages.end());
}

TEST(SessionCalculations, SamplesFollowTheirMeasurementAndVanishedGroupsAreRemoved) {
    Equation ga = inGroup(tableEquation("obstetric", "GA"), "fetus");
    exam::Session session;
    session.measurements = {measured("head circumference", fetus0, 25, UnitType::cm),
                            measured("head circumference", fetus1, 30, UnitType::cm)};
    SessionCalculations state;
    // Storing the first results gives the next update something to remove when the second group
    // disappears.
    ASSERT_TRUE(applyUpdate(state.update(groups, session, {ga}), session.equationValues,
                            session.namedValues));

    // The measurement of fetus 2 is moved to fetus 1: fetus 2 goes with its stored values,
    // and fetus 1 averages both heads.
    session.measurements[1].group = fetus0;
    const EquationUpdate u = state.update(groups, session, {ga});
    // No measurement refers to this group any more, so its whole entry is dropped from the state
    // and not just emptied.
    EXPECT_EQ(state.state().count(GroupKey(fetus1)), 0u);
    EXPECT_EQ(state.state().at(GroupKey(fetus0)).values.at("head circumference").samples.size(),
              2u);
    const auto removedGa = std::find_if(
        u.removedCalculations.begin(), u.removedCalculations.end(),
        [&](const CalculationRemoval& r) { return r.id == ga.id && r.group == GroupKey(fetus1); });
    EXPECT_NE(removedGa, u.removedCalculations.end());

    // A measurement that changes its tag leaves the old one.
    session.measurements[1].tag = QString("abdominal circumference");
    state.update(groups, session, {ga});
    // The moved head now counts as an abdominal circumference, so one of the two samples is gone.
    // A sample kept under the old tag would count the measurement twice.
    EXPECT_EQ(state.state().at(GroupKey(fetus0)).values.at("head circumference").samples.size(),
              1u);
}

// A measurement deleted from the session leaves the averages and what they feed, as a trashed
// one does, while its group stays.
TEST(SessionCalculations, ADeletedMeasurementLeavesTheAverages) {
    Equation ga = inGroup(tableEquation("obstetric", "GA"), "fetus");
    exam::Session session;
    session.measurements = {measured("head circumference", fetus0, 25, UnitType::cm),
                            measured("head circumference", fetus0, 30, UnitType::cm)};
    SessionCalculations state;
    ASSERT_TRUE(applyUpdate(state.update(groups, session, {ga}), session.equationValues,
                            session.namedValues));

    // Unlike trashing, this leaves no trace of the id in the session; the update must notice the
    // absence itself. The head average then falls from 27.5 to 25 cm.
    session.measurements.pop_back();
    const EquationUpdate u = state.update(groups, session, {ga});
    const GroupCalculations& group = state.state().at(GroupKey(fetus0));
    ASSERT_EQ(group.values.at("head circumference").samples.size(), 1u);
    EXPECT_DOUBLE_EQ(group.averages.at("head circumference").value, 25);
    const auto head = std::find_if(u.averages.begin(), u.averages.end(),
                                   [](const auto& a) { return a.name == "head circumference"; });
    ASSERT_NE(head, u.averages.end());
    EXPECT_EQ(head->ids, std::vector<QUuid>{session.measurements[0].id});
    // The GA follows: it is the one of the remaining head alone.
    exam::Session alone;
    alone.measurements = session.measurements;
    // A new object and a session without stored values give the result that the remaining head
    // yields by itself, free of anything kept from the first update.
    const EquationUpdate fresh = SessionCalculations().update(groups, alone, {ga});
    const auto* expected = calculation(fresh, ga.id, fetus0);
    const auto* value = calculation(u, ga.id, fetus0);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(value->value, expected->value);
    // The equation's own sample stays.
    EXPECT_EQ(group.values.at("gestational age").samples.size(), 1u);
}

TEST(SessionCalculations, SeveralOutputsAndValuesFileUnderCompositeNames) {
    exam::Session session;
    exam::Measurement twoOutputs = measured("rt ica", boost::none, 0, UnitType::cmPerS);
    // Two labels with one value each: the label id is added to the tag, giving names such as rt
    // ica::velocity 1.
    twoOutputs.labels = {
        {"velocity 1", "A", {{6, 80, static_cast<std::int32_t>(UnitType::cmPerS)}}},
        {"velocity 2", "B", {{6, 20, static_cast<std::int32_t>(UnitType::cmPerS)}}}};
    exam::Measurement ellipse = measured("cyst", boost::none, 0, UnitType::mm);
    // One label with two values: here the kind of the value is added to the tag, giving cyst::area
    // and cyst::perimeter.
    ellipse.labels = {{"ellipse",
                       "A",
                       {{4, 31.4, static_cast<std::int32_t>(UnitType::mm)},
                        {3, 78.5, static_cast<std::int32_t>(UnitType::mm2)}}}};
    exam::Measurement untagged = measured("x", boost::none, 1, UnitType::mm);
    // Without a tag there is no name to file under, and the measurement with no labels has no
    // value to file. Neither may appear in the expected list.
    untagged.tag = boost::none;
    exam::Measurement empty = measured("y", boost::none, 1, UnitType::mm);
    empty.labels.clear();
    session.measurements = {twoOutputs, ellipse, untagged, empty};

    SessionCalculations state;
    state.update({}, session, {});
    std::vector<QString> tags;
    // The expected names are in alphabetical order, the order in which values is walked, and not
    // in the order of the measurements.
    for (const auto& [tag, samples] : state.state().at(boost::none).values) {
        tags.push_back(tag);
    }
    EXPECT_EQ(tags, (std::vector<QString>{"cyst::area", "cyst::perimeter", "rt ica::velocity 1",
                                          "rt ica::velocity 2"}));
}

TEST(SessionCalculations, CyclicTablesEnd) {
    // Up computes a from b and Down computes b from a. Starting from the measured a of 1 mm, each
    // new b shifts the mean of a, which shifts b again, so the values are still moving when the
    // limit is reached.
    Equation up;
    up.id = QUuid::createUuid();
    up.label = "Up";
    up.tag = "a";
    up.units = UnitType::mm;
    up.inputs = {{"b", "b", UnitType::mm, boost::none}};
    up.equation = "{b} + 1mm";
    Equation down = up;
    down.id = QUuid::createUuid();
    down.tag = "b";
    down.inputs = {{"a", "a", UnitType::mm, boost::none}};
    down.equation = "{a} + 1mm";

    exam::Session session;
    session.measurements = {measured("a", boost::none, 1, UnitType::mm),
                            measured("a", fetus1, 1, UnitType::mm)};
    std::vector<std::string> errors;
    const log::Connection connection = log::connect(
        log::Level::error, [&](const log::Info&, const std::shared_ptr<const std::string>& text) {
            errors.push_back(*text);
        });
    SessionCalculations state;
    Equation upInGroup = inGroup(up, "fetus");
    Equation downInGroup = inGroup(down, "fetus");
    // The grouped copies would otherwise share their ids with the ungrouped equations.
    upInGroup.id = QUuid::createUuid();
    downInGroup.id = QUuid::createUuid();
    state.update(groups, session, {up, down, upInGroup, downInGroup});
    // One pass per calculator and one more, then it gives up and says so, once per group.
    EXPECT_EQ(state.state().at(boost::none).lastPasses, 3);
    EXPECT_EQ(state.state().at(GroupKey(fetus1)).lastPasses, 3);
    // Each group has two calculators, hence the limit of 3. The messages name the group by type
    // and index, so the group shown as Fetus 2 appears as 'fetus' 1.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Table calculations of group (none) did not settle after 3 passes; "
                          "the tables may feed each other in a cycle",
                          "Table calculations of group 'fetus' 1 did not settle after 3 passes; "
                          "the tables may feed each other in a cycle"}));
}

} // namespace
} // namespace qov::measure
