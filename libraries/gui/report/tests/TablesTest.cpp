/*
 * Checks the four numeric tables of a report, chosen by an index: 0 dating, 1 outputs, 2
 * calculations, 3 measurements. The ids inside an average link it either to a measurement or to an
 * equation, and that link decides which table it reaches. The tests go from single entries and
 * their errors to titles and headers, and then to whole tables built from one set of data.
 */
#include "gui/report/Tables.h"

#include "Fixtures.h"
#include "Printers.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::report {
namespace {

using measure::OutputType;
using test::output;
using test::value;

// GoogleTest builds a new fixture for each test, so the ids differ from run to run. Only their
// equality matters, never their value.
struct TablesTest : ::testing::Test {
    QUuid hcId = QUuid::createUuid();
    QUuid icaId = QUuid::createUuid();
    QUuid gaEquation = QUuid::createUuid();
    QUuid ratioEquation = QUuid::createUuid();
};

TEST_F(TablesTest, CalculationEntryLabelsAndGestationalAge) {
    const std::vector<exam::Measurement> measurements{
        test::measurement(
            hcId, "HC", QString("head circumference"),
            {output("circumference", "HC", {value(OutputType::perimeter, 17.5, UnitType::cm)})}),
        test::measurement(
            icaId, "ICA", QString("rt ica"),
            {output("velocity 1", "PSV", {value(OutputType::velocity, 80, UnitType::cmPerS)}),
             output("velocity 2", "EDV", {value(OutputType::velocity, 20, UnitType::cmPerS)})})};
    // This calculation belongs to a group and the average below to none, yet the age is found, so
    // calculationEntry does not need the groups to agree. 140 days are 20 weeks of 7 days, hence
    // "20w 0d".
    const std::vector<exam::Calculation> calculations{
        test::calculation(gaEquation, "GA (HC)", {"head circumference"}, 140, UnitType::days,
                          exam::GroupRef{"twin", 1})};
    // Only the first of the three ids is a known measurement, but the number in the label counts
    // all of them: "HC (3)".
    const auto hc = test::average(
        "head circumference", {hcId, QUuid::createUuid(), QUuid::createUuid()}, 17.5, UnitType::cm);
    EXPECT_EQ(calculationEntry(measurements, calculations, hc),
              (CalculationEntry{"HC (3)", "17.5 cm", "20w 0d"}));

    // The part after "::" picks the output, whose label "PSV" is added to that of the measurement.
    const auto psv = test::average("rt ica::velocity 1", {icaId}, 80, UnitType::cmPerS);
    EXPECT_EQ(calculationEntry(measurements, calculations, psv).label, "ICA PSV (1)");
    // No output is called "velocity 3", so the label falls back to the measurement's own, without
    // an error.
    const auto unnamed = test::average("rt ica::velocity 3", {icaId}, 80, UnitType::cmPerS);
    EXPECT_EQ(calculationEntry(measurements, calculations, unnamed).label, "ICA (1)");
    EXPECT_EQ(calculationEntry(measurements, calculations, unnamed).ga, "");

    const auto orphan = test::average("bpd", {QUuid::createUuid()}, 5, UnitType::cm);
    EXPECT_EQ(qov::test::errorOf([&] { calculationEntry(measurements, calculations, orphan); }),
              "Average bpd has no corresponding measurement");
    // An average without ids fails differently from one with an unknown id: both functions throw
    // std::out_of_range.
    const auto noIds = test::average("bpd", {}, 5, UnitType::cm);
    EXPECT_THROW(isMeasurementAverage(measurements, noIds), std::out_of_range);
    EXPECT_THROW(calculationEntry(measurements, calculations, noIds), std::out_of_range);
}

TEST_F(TablesTest, OutputEntriesMatchTheCalculationOfTheSameGroup) {
    const exam::GroupRef lesion{"lesion", 0};
    // Both calculations share one equation id, and the one of the other group comes first.
    // Matching by id alone would wrongly give the label "Other group".
    const std::vector<exam::Calculation> calculations{
        test::calculation(ratioEquation, "Other group", {}, 1, boost::none,
                          exam::GroupRef{"lesion", 1}),
        test::calculation(ratioEquation, "RI", {}, 0.7, boost::none, lesion)};
    const auto twice =
        test::average("ri", {ratioEquation, QUuid::createUuid()}, 0.65, boost::none, lesion);
    // The value shown is the average's 0.65, not the 0.7 of the matching calculation, and the
    // count again includes the unknown id.
    EXPECT_EQ(outputEntry(calculations, twice), (OutputEntry{"RI (2)", "0.65"}));

    const auto elsewhere =
        test::average("ri", {ratioEquation}, 0.6, boost::none, exam::GroupRef{"lesion", 2});
    EXPECT_FALSE(hasCalculation(calculations, elsewhere));
    EXPECT_EQ(qov::test::errorOf([&] { outputEntry(calculations, elsewhere); }),
              "Average ri has no corresponding equation");
    // Having no ids is a plain false here, whereas isMeasurementAverage throws for it.
    EXPECT_FALSE(hasCalculation(calculations, test::average("ri", {}, 1, boost::none, lesion)));

    exam::Session session;
    session.equationValues = calculations;
    // Two of these three averages have no matching calculation. outputEntries leaves them out,
    // although outputEntry called directly on "elsewhere" raises an error.
    session.namedValues = {elsewhere, twice, test::average("ri", {}, 1, boost::none, lesion)};
    const auto entries = outputEntries(session);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].label, "RI (2)");
}

TEST_F(TablesTest, TitlesAndHeaders) {
    const QStringList titles{sectionTitle(0), sectionTitle(1), sectionTitle(2), sectionTitle(3)};
    EXPECT_EQ(titles, (QStringList{"Dating", "Outputs", "Calculations", "Measurements"}));
    EXPECT_EQ(sectionHeader(0, {}), (QStringList{"Title", "Date", "Gestational Age", "EDD"}));
    EXPECT_EQ(sectionHeader(1, {}), (QStringList{"Output", "Value"}));
    // The Calculations header depends on its rows: the age column appears as soon as one row has
    // three cells, even beside a row with two.
    EXPECT_EQ(sectionHeader(2, {{"a", "b"}}), (QStringList{"Label", "Value"}));
    EXPECT_EQ(sectionHeader(2, {{"a", "b"}, {"a", "b", "c"}}),
              (QStringList{"Label", "Value", "Gestational Age"}));
    EXPECT_EQ(sectionHeader(3, {}), (QStringList{"Label", "Output", "Value"}));
    // Both sides of the valid range 0 to 3 are tried, and the three functions must report the same
    // message.
    for (int type : {4, -1}) {
        const std::string expected = "Unknown section type: " + std::to_string(type);
        EXPECT_EQ(qov::test::errorOf([&] { sectionTitle(type); }), expected);
        EXPECT_EQ(qov::test::errorOf([&] { sectionHeader(type, {}); }), expected);
        EXPECT_EQ(qov::test::errorOf([&] { sectionRows({}, {}, {}, {}, {}, type); }), expected);
    }
}

TEST_F(TablesTest, RowsOfTheFourTables) {
    const QUuid crossId = QUuid::createUuid();
    const QUuid plainId = QUuid::createUuid();
    const std::vector<exam::Measurement> measurements{
        test::measurement(
            hcId, "HC", QString("head circumference"),
            {output("circumference", "HC", {value(OutputType::perimeter, 17.5, UnitType::cm)})}),
        test::measurement(
            plainId, "Dist", boost::none,
            {output("distance", "Dist", {value(OutputType::distance, 2.5, UnitType::cm)})}),
        test::measurement(crossId, "Cross", boost::none,
                          {output("cross", "Cross",
                                  {value(OutputType::distance, 3, UnitType::cm),
                                   value(OutputType::distance, 2, UnitType::cm),
                                   value(OutputType::ratio, 1.5, UnitType::cm)})}),
        test::measurement(QUuid::createUuid(), "Empty", boost::none,
                          {output("a", "A", {}),
                           output("b", "B", {value(OutputType::angle, 30, UnitType::cm)})})};
    const std::vector<exam::Calculation> calculations{
        test::calculation(gaEquation, "GA (HC)", {"head circumference"}, 140, UnitType::days),
        test::calculation(ratioEquation, "HC/AC", {"head circumference", "ac"}, 1.1, boost::none)};
    // The average "stale" has no ids; it must be skipped by the tables without raising an error.
    const std::vector<exam::Average> averages{
        test::average("head circumference", {hcId}, 17.5, UnitType::cm),
        test::average("hc/ac", {ratioEquation, QUuid::createUuid()}, 1.1, boost::none),
        test::average("gestational age", {gaEquation}, 140, UnitType::days),
        test::average("stale", {}, 1, boost::none)};
    exam::FieldInfo patient;
    patient.dates["lmp"] = QDate(2024, 1, 1);
    const QDateTime start(QDate(2024, 6, 1), QTime(23, 30));

    auto rows = [&](int type) {
        return sectionRows(start, patient, measurements, averages, calculations, type);
    };
    // From January 1 to June 1, 2024 there are 152 days, which is 21 weeks and 5 days. The due
    // date lies 280 days after the LMP, on October 7. The ultrasound row starts from 140 days on
    // the exam date, so 140 more lead to October 19.
    EXPECT_EQ(rows(0), (std::vector<QStringList>{{"LMP", "1/1/24", "21w 5d", "10/7/24"},
                                                 {"Ultrasound", "6/1/24", "20w 0d", "10/19/24"}}));
    // The rows follow the order of the averages, and a value in days is written as weeks and days.
    EXPECT_EQ(rows(1), (std::vector<QStringList>{{"HC/AC (2)", "1.1"}, {"GA (HC) (1)", "20w 0d"}}));
    EXPECT_EQ(rows(2), (std::vector<QStringList>{{"HC (1)", "17.5 cm", "20w 0d"}}));
    // HC, already shown among the calculations, has no row here. The middle cell is empty for a
    // single value, names the value's type when one output has several, and names the output when
    // the measurement has several outputs.
    EXPECT_EQ(rows(3), (std::vector<QStringList>{{"Dist", "", "2.5 cm"},
                                                 {"Cross", "Distance", "3 cm"},
                                                 {"Cross", "Distance", "2 cm"},
                                                 {"Cross", "Ratio", "1.5 cm"},
                                                 {"Empty", "A", "--"},
                                                 {"Empty", "B", "30 cm"}}));

    // Without a gestational age the Calculations rows have two cells.
    const std::vector<exam::Calculation> noGa{calculations[1]};
    const auto twoCells = sectionRows(start, {}, measurements, averages, noGa, 2);
    EXPECT_EQ(twoCells, (std::vector<QStringList>{{"HC (1)", "17.5 cm"}}));
    // The header is derived from the rows, so both lose the third cell together.
    EXPECT_EQ(sectionHeader(2, twoCells).size(), 2);

    // A start time alone gives no dating row.
    for (int type = 0; type < 4; ++type) {
        EXPECT_TRUE(sectionRows(start, {}, {}, {}, {}, type).empty()) << type;
    }
}

} // namespace
} // namespace qov::report
