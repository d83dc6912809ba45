/*
 * Checks the rows that the results list builds from the measurements on screen and the live
 * calculations. Small helpers make both with known values, update() hands them over together, and
 * rowsOf() reads the outcome back through the model's roles. Calculations come first and absorb
 * the rows of the measurements they use; the remaining measurements follow. The last test logs the
 * model's signals, since update() compares the new rows with the old ones position by position.
 */
#include "gui/measure/labels/ResultsModel.h"
#include "core/equationq/QuantityText.h"
#include "core/testsupport/ModelLog.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

Quantity mm(double value) {
    return {value, UnitType::mm};
}

// Input and result share the id and label. Without a result the pointer stays null and the outputs
// are ignored, as for a measurement still being drawn.
ScreenMeasurement onScreen(const QUuid& id, const QString& label, std::vector<Output> outputs,
                           bool withResult = true) {
    auto input = std::make_shared<InputQ>();
    input->id = id;
    input->label = label;
    ResultPtr result;
    if (withResult) {
        result = std::make_shared<const Result>(Result{id, label, std::move(outputs)});
    }
    return {input, result};
}

// One output with a single value, so the row can show that value directly.
ScreenMeasurement distance(const QUuid& id, const QString& label, double value) {
    return onScreen(id, label, {{"line 1", label, {{int(OutputType::distance), mm(value)}}}});
}

// Makes one input per entry, labelled "in 1", "in 2" and so on. An entry of boost::none is an
// input tied to no measurement, and a missing value is shown as "--".
LiveCalcPtr calcOver(const QString& label, std::vector<boost::optional<QUuid>> measurements,
                     boost::optional<Quantity> value = boost::none) {
    auto calc = std::make_shared<LiveCalc>();
    calc->id = QUuid::createUuid();
    calc->label = label;
    calc->value = value;
    int n = 0;
    for (const auto& m : measurements) {
        // Braces evaluate their parts from left to right, so ++n is done before mm(1.0 * n) reads
        // it: the first input is "in 1" with 1 mm.
        calc->inputs.push_back({QString("in %1").arg(++n), "tag", m, mm(1.0 * n)});
    }
    return calc;
}

struct Row {
    QUuid id;
    QString label;
    QString value;
    QStringList otherLabels;
    QStringList otherValues;
};

// Copies the rows out, so a test can compare them without going through model indexes and roles
// again.
std::vector<Row> rowsOf(const ResultsModel& model) {
    std::vector<Row> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r, 0);
        rows.push_back({i.data(measurementIDRole).toUuid(), i.data(labelRole).toString(),
                        i.data(valueStringRole).toString(), i.data(otherLabelsRole).toStringList(),
                        i.data(otherValuesRole).toStringList()});
    }
    return rows;
}

TEST(ResultsModel, MeasurementRowsSummariseTheirOutputs) {
    ResultsModel model;
    const auto tester = test::checkModel(&model);
    const QUuid d1 = QUuid::createUuid(), cross = QUuid::createUuid(), open = QUuid::createUuid();
    // Three values in one output: no single one can stand for the row, so it shows "--" and lists
    // them all beside it.
    const Output crossOutput{"cross 1",
                             "X1",
                             {{int(OutputType::distance), mm(3)},
                              {int(OutputType::distance), mm(4)},
                              {int(OutputType::ratio), Quantity(0.75)}}};
    model.update({distance(d1, "D1", 12.5), onScreen(cross, "X1", {crossOutput}),
                  onScreen(open, "D2", {}, false)},
                 {});

    const auto rows = rowsOf(model);
    ASSERT_EQ(rows.size(), 2u) << "a measurement still without a result has no row";
    EXPECT_EQ(rows[0].id, d1);
    EXPECT_EQ(rows[0].label, "D1");
    EXPECT_EQ(rows[0].value, quantityText(mm(12.5)));
    EXPECT_TRUE(rows[0].otherLabels.isEmpty());
    EXPECT_TRUE(rows[0].otherValues.isEmpty());

    EXPECT_EQ(rows[1].id, cross);
    EXPECT_EQ(rows[1].label, "X1");
    EXPECT_EQ(rows[1].value, "--");
    EXPECT_EQ(rows[1].otherLabels, (QStringList{"Distance", "Distance", "Ratio"}));
    EXPECT_EQ(rows[1].otherValues, (QStringList{quantityText(mm(3)), quantityText(mm(4)),
                                                quantityText(Quantity(0.75))}));
    // Neither number is a role of this model, so both must give no data.
    EXPECT_FALSE(model.index(0, 0).data(256).isValid());
    EXPECT_FALSE(model.index(0, 0).data(262).isValid());
}

TEST(ResultsModel, ACalculationTakesTheRowsOfItsMeasurements) {
    ResultsModel model;
    const auto tester = test::checkModel(&model);
    const QUuid gone = QUuid::createUuid(), a = QUuid::createUuid(), b = QUuid::createUuid(),
                alone = QUuid::createUuid();
    // The first input names a measurement no longer on screen: the key is the next one.
    const LiveCalcPtr ratio = calcOver("A/B", {gone, b, a}, Quantity(2.0));
    const LiveCalcPtr unplaced = calcOver("GA", {boost::none}, boost::none);
    // Measurements A and B disappear into the ratio, so three measurements and two calculations
    // make three rows.
    model.update({distance(a, "A", 2), distance(b, "B", 1), distance(alone, "C", 5)},
                 {ratio, unplaced});

    const auto rows = rowsOf(model);
    ASSERT_EQ(rows.size(), 3u);
    // The order of the calculation's inputs decides, not that of the measurements: b comes before
    // a there.
    EXPECT_EQ(rows[0].id, b);
    EXPECT_EQ(rows[0].label, "A/B");
    EXPECT_EQ(rows[0].value, quantityText(Quantity(2.0)));
    // The input whose measurement is gone is still listed.
    EXPECT_EQ(rows[0].otherLabels, (QStringList{"in 1", "in 2", "in 3"}));
    // Without an input on screen the calculation keys its row by its own id; one input
    // shows the input with the calculation beside it.
    EXPECT_EQ(rows[1].id, unplaced->id);
    EXPECT_EQ(rows[1].label, "in 1");
    EXPECT_EQ(rows[1].otherLabels, QStringList{"GA"});
    EXPECT_EQ(rows[1].otherValues, QStringList{"--"});
    // C is used by no calculation and keeps its own row, after those of the calculations.
    EXPECT_EQ(rows[2].id, alone);
}

TEST(ResultsModel, UpdatesByPositionWithOnlyTheRolesThatDiffer) {
    ResultsModel model;
    const auto tester = test::checkModel(&model);
    test::SignalLog log(&model);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();

    model.update({distance(a, "A", 1), distance(b, "B", 2)}, {});
    EXPECT_EQ(log.take(), QStringList{"insert 0..1"});

    model.update({distance(a, "A", 1), distance(b, "B", 2)}, {});
    EXPECT_TRUE(log.take().isEmpty()) << "identical content";

    model.update({distance(a, "A", 1), distance(b, "B", 3), distance(c, "C", 4)}, {});
    // Row 1 keeps its id and label, so only the value role, 260, is announced; the added row is a
    // separate insert.
    EXPECT_EQ(log.take(), (QStringList{"change 1 [260]", "insert 2"}));

    // Rows never move: a swap changes both rows in place.
    model.update({distance(b, "B", 3), distance(a, "A", 1), distance(c, "C", 4)}, {});
    // Id, label and value differ in both rows; the roles for the other labels and values are left
    // out because they are empty before and after.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [257,258,260]", "change 1 [257,258,260]"}));

    model.update({distance(b, "B", 3)}, {});
    // B is already in row 0, so that row stays silent and only the tail is removed.
    EXPECT_EQ(log.take(), QStringList{"remove 1..2"});

    model.update({}, {});
    EXPECT_EQ(log.take(), QStringList{"remove 0"});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace qov::measure
