/*
 * Checks the three result lists of a session, averages, dates and calculations, by building each
 * from hand-made session records and then passing changed records to update. A signal log or spy
 * attached after construction shows which rows each update touched, so the tests pin down small
 * row changes and not just the final content. Model checkers run beside most of these lists to
 * catch inconsistent row signals. An update with equal content has to stay silent.
 */
#include "gui/workflowmodels/review/ReviewAverages.h"
#include "gui/workflowmodels/review/ReviewCalculations.h"
#include "gui/workflowmodels/review/ReviewDates.h"

#include "ReviewFixtures.h"

#include "core/enums/types/UnitsEnums.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::fixedId;

const auto mm = static_cast<std::int32_t>(UnitType::mm);
const auto days = static_cast<std::int32_t>(UnitType::days);

// Reads one role from each row in row order, so that a whole column can be compared with a single
// list. The tests pass roles as numbers: 257 gives the row's label, and for averages 258 gives the
// value with its unit.
QStringList resultColumn(const QAbstractItemModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.data(model.index(row, 0), role).toString();
    }
    return values;
}

/// An equation value and the average of `samples` values that names it.
void addOutput(exam::Session& s, int n, const QString& label, int samples, double value) {
    // The equation value carries the label, and the average refers to it by id. Repeating that id
    // `samples` times produces the count in the row text: two ids for "Length" show as "Length
    // (2)".
    exam::EquationValue calculation;
    calculation.id = fixedId(n);
    calculation.label = label;
    s.equationValues.push_back(calculation);
    exam::NamedEquationValue average;
    average.name = QString("output %1").arg(n);
    average.ids.assign(static_cast<std::size_t>(samples), fixedId(n));
    average.value = value;
    average.unit = mm;
    s.namedValues.push_back(average);
}

TEST(ReviewAverages, RowsMergeByLabelAndRepeatedLabelsKeepTheirRows) {
    exam::Session s = test::session(1);
    addOutput(s, 1, "Length", 2, 10);
    addOutput(s, 3, "Width", 1, 30);
    ReviewAverages averages(s);
    const auto checks = test::checkModel(&averages);
    EXPECT_EQ(resultColumn(averages, 257), (QStringList{"Length (2)", "Width (1)"}));
    // Attached after construction, so it holds only what the updates below emit. Each take also
    // empties it.
    test::SignalLog log(&averages);

    averages.update(s);
    EXPECT_TRUE(log.take().isEmpty());

    exam::Session inserted = test::session(1);
    addOutput(inserted, 1, "Length", 2, 10);
    addOutput(inserted, 2, "Depth", 1, 20);
    addOutput(inserted, 3, "Width", 1, 30);
    // Depth lands between two rows that are already there. One insert at 1 means Length and Width
    // were recognised by label and kept.
    averages.update(inserted);
    EXPECT_EQ(log.take(), QStringList{"insert 1"});

    // Index 2 is Width now that Depth sits at 1. Only its value moves, from 30 to 31, so only role
    // 258 is reported.
    inserted.namedValues[2].value = 31;
    averages.update(inserted);
    EXPECT_EQ(log.take(), QStringList{"change 2 [258]"});

    // Two lesions giving the same label keep one row each.
    addOutput(inserted, 4, "Length", 2, 11);
    averages.update(inserted);
    EXPECT_EQ(resultColumn(averages, 257),
              (QStringList{"Length (2)", "Depth (1)", "Width (1)", "Length (2)"}));
    // The last row must show its own 11; matching by label alone would give it the 10 of the first
    // Length row.
    EXPECT_EQ(resultColumn(averages, 258).last(), "11 mm");
}

// Two rows come from the patient's entered dates and the third from the gestational age of 70
// days. LMP is the middle one, so its removal and its return must both be reported at row 1, with
// the neighbours untouched.
TEST(ReviewDates, ARemovedChoiceLeavesAndComesBackInItsPlace) {
    exam::Session s = test::session(1);
    exam::NamedEquationValue ga;
    ga.name = "gestational age";
    ga.ids = {fixedId(1)};
    ga.value = 70;
    ga.unit = days;
    s.namedValues = {ga};
    exam::FieldInfo patient;
    patient.dates["edd"] = QDate(2024, 9, 1);
    patient.dates["lmp"] = QDate(2023, 12, 1);
    ReviewDates dates(s, patient);
    const auto checks = test::checkModel(&dates);
    EXPECT_EQ(resultColumn(dates, 257), (QStringList{"EDD (Entered)", "LMP", "Ultrasound"}));
    test::SignalLog log(&dates);

    exam::FieldInfo withoutLmp = patient;
    withoutLmp.dates.erase("lmp");
    dates.update(s, withoutLmp);
    EXPECT_EQ(log.take(), QStringList{"remove 1"});
    dates.update(s, patient);
    EXPECT_EQ(log.take(), QStringList{"insert 1"});
    EXPECT_EQ(resultColumn(dates, 257), (QStringList{"EDD (Entered)", "LMP", "Ultrasound"}));
}

TEST(ReviewDates, AListThatCannotBeBuiltLeavesTheRowsAndIsLogged) {
    exam::Session s = test::session(1);
    exam::NamedEquationValue ga;
    ga.name = "gestational age";
    ga.ids = {fixedId(1)};
    ga.value = 70;
    ga.unit = mm; // no gestational age in days can be had from this
    s.namedValues = {ga};
    // Must exist before the model, because the list is built, and the error logged, in the
    // constructor.
    const test::LogRecords errors(log::Level::error);
    ReviewDates broken(s, {});
    EXPECT_EQ(broken.rowCount(), 0);
    EXPECT_EQ(errors.texts().size(), 1u);

    exam::FieldInfo patient;
    patient.dates["lmp"] = QDate(2023, 12, 1);
    ReviewDates dates(test::session(1), patient);
    ASSERT_EQ(dates.rowCount(), 1);
    test::SignalLog log(&dates);
    // The session handed over now is the one with the age in mm. The list cannot be rebuilt from
    // it, so the LMP row stays and no signal is sent.
    dates.update(s, patient);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(dates.rowCount(), 1);
}

// A CRL measurement in mm makes a row but is no age. The age arrives as an equation value in days
// with "crl" as its input.
TEST(ReviewCalculations, HasGAChangesOnlyWhenTheFirstAgeArrivesOrTheLastGoes) {
    exam::Session s = test::session(1);
    s.measurements = {test::measurement(1, "CRL", {{{0, 40, mm}}})};
    exam::NamedEquationValue crl;
    crl.name = "crl";
    crl.ids = {fixedId(1)};
    crl.value = 40;
    crl.unit = mm;
    s.namedValues = {crl};
    ReviewCalculations calculations(s);
    const auto checks = test::checkModel(&calculations);
    QSignalSpy changes(&calculations, &ReviewCalculations::hasGAChanged);
    EXPECT_FALSE(calculations.hasGA());
    EXPECT_EQ(resultColumn(calculations, 257), QStringList{"CRL (1)"});

    // Works on a copy so that `s` stays without an age and can be used again to take the age away.
    exam::Session dated = s;
    exam::EquationValue age;
    age.id = fixedId(2);
    age.inputs = {"crl"};
    age.value = 70;
    age.unit = days;
    dated.equationValues = {age};
    calculations.update(dated);
    // The repeat must not signal again, since the list already has an age.
    calculations.update(dated);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(calculations.hasGA());

    calculations.update(s);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(calculations.hasGA());
}

} // namespace
} // namespace qov
