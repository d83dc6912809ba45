/*
 * Checks the date arithmetic between last menstrual period, due date and gestational age, then the
 * report rows built from it. The tests share one fixed session date, so the expected ages do not
 * depend on the day they run.
 */
#include "gui/report/Dating.h"

#include "Fixtures.h"
#include "Printers.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::report {
namespace {

const QDate session(2024, 6, 1);

TEST(Dating, Arithmetic) {
    // The due date lies 280 days after the LMP. The session is day 152 of those, which leaves 128
    // days to 7 October; at 20 weeks, or 140 days, another 140 remain, giving 19 October.
    EXPECT_EQ(eddFromLmp(QDate(2024, 1, 1)), QDate(2024, 10, 7));
    EXPECT_EQ(lmpFromEdd(QDate(2024, 10, 7)), QDate(2024, 1, 1));
    EXPECT_EQ(gaFromLmp(session, QDate(2024, 1, 1)), Quantity(152, UnitType::days));
    EXPECT_EQ(gaFromEdd(session, QDate(2024, 10, 7)), Quantity(152, UnitType::days));
    EXPECT_EQ(eddFromGa(session, Quantity(152, UnitType::days)), QDate(2024, 10, 7));
    EXPECT_EQ(lmpFromGa(session, Quantity(152, UnitType::days)), QDate(2024, 1, 1));
    EXPECT_EQ(eddFromGa(session, Quantity(20, UnitType::weeks)), QDate(2024, 10, 19));
}

TEST(Dating, RowsOfEverySourceInOrder) {
    exam::FieldInfo patient;
    patient.dates["lmp"] = QDate(2024, 1, 1);
    patient.dates["edd"] = QDate(2024, 10, 7);
    // The grouped average comes first and has an absurd value, so a lookup by name alone would
    // show up in the ultrasound row.
    const std::vector<exam::Average> averages{
        test::average("gestational age", {}, 999, UnitType::days, exam::GroupRef{"twin", 0}),
        test::average("gestational age", {}, 140, UnitType::days)};

    const auto rows = dateEntries(session, patient, averages);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (DateEntry{"EDD (Entered)", "10/7/24", "21w 5d", "10/7/24"}));
    EXPECT_EQ(rows[1], (DateEntry{"LMP", "1/1/24", "21w 5d", "10/7/24"}));
    EXPECT_EQ(rows[2], (DateEntry{"Ultrasound", "6/1/24", "20w 0d", "10/19/24"}));

    EXPECT_TRUE(dateEntries(session, {}, {}).empty());
    // A gestational age of a group instance is not the ultrasound age.
    EXPECT_TRUE(dateEntries(session, {}, {averages[0]}).empty());
}

TEST(Dating, LmpAfterTheSessionGivesANegativeAge) {
    // Weeks and days are both cut towards zero, so -10 days reads as -1 week and -3 days, and -3
    // days keeps a zero week.
    for (auto [days, text] : {std::pair{3, "0w -3d"}, {10, "-1w -3d"}}) {
        exam::FieldInfo patient;
        patient.dates["lmp"] = session.addDays(days);
        EXPECT_EQ(dateEntry(session, patient, {}, 1).ga, text) << days;
    }
}

// Choices 0, 1 and 2 stand for EDD, LMP and ultrasound age; numbers on either side of that range
// are refused, by hasDatingSource too.
TEST(Dating, MissingSourcesAndUnknownChoices) {
    EXPECT_EQ(qov::test::errorOf([] { dateEntry(session, {}, {}, 0); }),
              "Cannot find EDD in patient data");
    EXPECT_EQ(qov::test::errorOf([] { dateEntry(session, {}, {}, 1); }),
              "Cannot find LMP in patient data");
    EXPECT_EQ(qov::test::errorOf([] { dateEntry(session, {}, {}, 2); }),
              "Cannot find GA in patient data");
    EXPECT_EQ(qov::test::errorOf([] { dateEntry(session, {}, {}, 3); }), "Unknown date choice 3");
    EXPECT_EQ(qov::test::errorOf([] { hasDatingSource({}, {}, -1); }), "Unknown date choice -1");
}

} // namespace
} // namespace qov::report
