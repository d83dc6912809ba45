/*
 * Checks how measurements and calculations become text that a result list can show: the labels and
 * units per kind, the summaries with a leading value and further entries, the rows built from
 * those summaries, and the choice of rows for a context. Data runs from a stored measurement or a
 * calculation through a ResultSummary to a ResultItem, whose fields are then read by role number.
 * The row tests use a fixture with two measurements under random ids; the other tests build their
 * own input. Labels and role numbers are spelled out, so a change of either shows up here.
 */
#include "core/equationq/QuantityText.h"
#include "gui/measure/results/Colours.h"
#include "gui/measure/results/ResultRows.h"
#include "gui/measure/results/Summary.h"
#include "gui/measure/results/Vocabulary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

// Gives the message of the runtime_error that the call throws, or an empty string if it returns
// normally, so one EXPECT_EQ checks both that it throws and what it says. An exception of another
// type is not caught here and fails the test through gtest.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(MeasureVocabulary, OnlyDoubleVelocityHasSelections) {
    const auto selections = defaultSelections(Type::doubleVelocity);
    // The loop below uses one index for both lists, so a wrong count must stop the test before
    // expected is read past its fourth row.
    ASSERT_EQ(selections.size(), 4u);
    const struct {
        const char* id;
        const char* id2;
        const char* label;
        boost::optional<Calculator> calculator;
        boost::optional<DoubleCalculator> doubleCalc;
    } expected[] = {
        {"velocity 1", nullptr, "PSV", Calculator::velocity, boost::none},
        {"velocity 2", nullptr, "EDV", Calculator::velocity, boost::none},
        {"velocity 1", "velocity 2", "RI", boost::none, DoubleCalculator::resistiveIndex},
        {"velocity 1", "velocity 2", "SD", boost::none, DoubleCalculator::sdRatio},
    };
    for (std::size_t i = 0; i < selections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(selections[i].id, expected[i].id);
        // A null id2 in the table means no second selection: fromLatin1 turns it into a null
        // QString, which compares equal to the empty string that value_or gives for an unset id2.
        // An id2 that is set but empty would pass as well.
        EXPECT_EQ(selections[i].id2.value_or(QString()), QString::fromLatin1(expected[i].id2));
        EXPECT_EQ(selections[i].label.value_or(QString()), expected[i].label);
        EXPECT_TRUE(selections[i].calculator == expected[i].calculator);
        EXPECT_TRUE(selections[i].doubleCalc == expected[i].doubleCalc);
    }
    for (const Type type : {Type::distance, Type::velocity, Type::heartRate}) {
        EXPECT_TRUE(defaultSelections(type).empty());
    }
}

TEST(MeasureVocabulary, DisplayNames) {
    EXPECT_EQ(typeLabel(Type::doubleVelocity), "PSV/EDV");
    EXPECT_EQ(typeLabel(Type::doubleDistance), "Multi-Distance");
    EXPECT_TRUE(typeLabel(Type::cross).isEmpty());
    EXPECT_TRUE(typeLabel(Type::doubleAngle).isEmpty());
    // A number cast into Type gets an empty label here, whereas outputTypeLabel below throws for a
    // number it does not know.
    EXPECT_TRUE(typeLabel(static_cast<Type>(11)).isEmpty());
    EXPECT_EQ(outputTypeLabel(OutputType::perimeter), "Circumference");
    EXPECT_EQ(outputTypeLabel(OutputType::velocity), "Velocity");
    // The message carries the number behind the enum with its sign, so -1 must come out as -1 and
    // not as a large unsigned value.
    EXPECT_EQ(errorOf([] { outputTypeLabel(static_cast<OutputType>(7)); }),
              "Unknown output type: 7");
    EXPECT_EQ(errorOf([] { outputTypeLabel(static_cast<OutputType>(-1)); }),
              "Unknown output type: -1");
}

TEST(MeasureVocabulary, ContextUnits) {
    // In these rows the flag matters for the spectrum context alone: y is mm when it is true and
    // cm/s when it is false, with x in ms both times. The two bColor rows differ only in the flag
    // and expect mm on both axes.
    const struct {
        ContextType context;
        bool spectrumIsM;
        UnitType x;
        UnitType y;
    } cases[] = {
        {ContextType::bColor, false, UnitType::mm, UnitType::mm},
        {ContextType::bColor, true, UnitType::mm, UnitType::mm},
        {ContextType::spectrum, true, UnitType::ms, UnitType::mm},
        {ContextType::spectrum, false, UnitType::ms, UnitType::cmPerS},
    };
    for (const auto& c : cases) {
        const PointUnits units = contextUnits(c.context, c.spectrumIsM);
        EXPECT_EQ(units.x, c.x);
        EXPECT_EQ(units.y, c.y);
    }
    // The vibro context is reported by name and the number 5 by its value, so the two failures can
    // be told apart.
    EXPECT_EQ(errorOf([] { contextUnits(ContextType::vibro, false); }),
              "Units unknown for vibro context");
    EXPECT_EQ(errorOf([] { contextUnits(static_cast<ContextType>(5), false); }),
              "Unknown context type: 5");
}

TEST(ResultItems, RowFromSummaryWritesMissingValuesAsDashes) {
    const QUuid id = QUuid::createUuid();
    ResultSummary summary{
        "Cross", boost::none, {{"Distance", Quantity(3, UnitType::cm)}, {"Ratio", boost::none}}};
    const ResultItem item = makeResultItem(id, summary);
    EXPECT_EQ(item.measurementID, id);
    EXPECT_EQ(item.label, "Cross");
    EXPECT_EQ(item.valueString, "--");
    EXPECT_EQ(item.otherLabels, QStringList({"Distance", "Ratio"}));
    // Labels and values are matched by position, so the missing Ratio must still take a slot;
    // dropping it would leave two labels for one value. The expected text comes from quantityText,
    // which keeps number formatting out of this test.
    EXPECT_EQ(item.otherValues, QStringList({quantityText(Quantity(3, UnitType::cm)), "--"}));
    EXPECT_EQ(optionalValueText(2.5, UnitType::mm), quantityText(Quantity(2.5, UnitType::mm)));
    EXPECT_EQ(optionalValueText(boost::none, UnitType::mm), "--");
}

TEST(ResultItems, ChangedRolesAndRoleData) {
    const ResultItem stored(QUuid::createUuid(), {"HC", Quantity(30, UnitType::cm), {}});
    ResultItem fresh = stored;
    EXPECT_TRUE(changedRoles(stored, fresh).isEmpty());
    fresh.valueString = "31 cm";
    // 260 is the role of valueString. The roles run from 257, one above Qt::UserRole, to 261 in
    // the order id, label, other labels, value, other values.
    EXPECT_EQ(changedRoles(stored, fresh), QVector<int>({260}));

    const ResultItem other(QUuid::createUuid(), {"AC", boost::none, {{"GA", boost::none}}});
    // The two rows differ in each of the five fields: id, HC against AC, no other labels against
    // GA, 30 cm against dashes, and no other values against one. So all five roles are reported,
    // in rising order.
    EXPECT_EQ(changedResultRoles(stored, other), QVector<int>({257, 258, 259, 260, 261}));

    EXPECT_EQ(roleData(other, 257).value<QUuid>(), other.measurementID);
    EXPECT_EQ(roleData(other, 258).toString(), "AC");
    EXPECT_EQ(roleData(other, 259).toStringList(), QStringList({"GA"}));
    EXPECT_EQ(roleData(other, 260).toString(), "--");
    EXPECT_EQ(roleData(other, 261).toStringList(), QStringList({"--"}));
    // 262 is one past the last role and 256 one before the first; both must give an invalid
    // QVariant instead of a neighbouring field.
    EXPECT_FALSE(roleData(other, 262).isValid());
    EXPECT_FALSE(resultItemData(other, 256).isValid());
    const auto names = resultItemRoleNames();
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names.value(257), "measurementID");
    EXPECT_EQ(names.value(261), "otherValues");
}

struct Calc {
    QString label;
    boost::optional<Quantity> value;
    std::vector<CalculationInput> inputs;
};

TEST(ResultSummaries, CalculationOutputShowsALoneInputFirst) {
    const Quantity hc(30, UnitType::cm);
    const Quantity ga(32, UnitType::weeks);
    // With a single input the places swap: the input HC with its 30 cm leads, and the result, GA
    // of 32 weeks, moves into the other entries.
    EXPECT_EQ(calculationOutput(Calc{"GA", ga, {{"HC", boost::none, hc}}}),
              (ResultSummary{"HC", hc, {{"GA", ga}}}));

    const Calc volume{"Volume",
                      Quantity(12, UnitType::cc),
                      {{"D1", boost::none, Quantity(1, UnitType::cm)},
                       {"D2", boost::none, boost::none},
                       {"D3", boost::none, Quantity(3, UnitType::cm)}}};
    // With three inputs the result leads and the inputs follow in their given order. D2 has no
    // value but keeps its entry, so the gap stays visible.
    EXPECT_EQ(calculationOutput(volume), (ResultSummary{"Volume",
                                                        Quantity(12, UnitType::cc),
                                                        {{"D1", Quantity(1, UnitType::cm)},
                                                         {"D2", boost::none},
                                                         {"D3", Quantity(3, UnitType::cm)}}}));
    EXPECT_EQ(calculationOutput(Calc{"Avg", boost::none, {}}),
              (ResultSummary{"Avg", boost::none, {}}));

    LiveCalc live;
    live.label = "GA";
    live.value = ga;
    // The longer name is not expected anywhere in the summary, which takes the label HC.
    live.inputs.push_back({"HC", "head circumference", boost::none, hc});
    EXPECT_EQ(liveCalcSummary(live), (ResultSummary{"HC", hc, {{"GA", ga}}}));
}

// Stored values hold kind and unit as plain integers, hence the casts. It is also why tests below
// can store kind 9, which has no output type label.
exam::LabelValue value(OutputType type, double v, UnitType unit) {
    return {static_cast<std::int32_t>(type), v, static_cast<std::int32_t>(unit)};
}

TEST(ResultSummaries, StoredMeasurements) {
    exam::Measurement distance;
    distance.label = "D";
    distance.labels = {{"a", "A", {value(OutputType::distance, 4, UnitType::mm)}}};
    EXPECT_EQ(measurementSummary(distance), (ResultSummary{"D", Quantity(4, UnitType::mm), {}}));

    exam::Measurement cross;
    cross.label = "X";
    cross.labels = {{"a",
                     "A",
                     {value(OutputType::distance, 4, UnitType::mm),
                      value(OutputType::distance, 2, UnitType::mm),
                      value(OutputType::ratio, 2, UnitType::percent)}}};
    // One label with three values has no single value to lead with, so value stays empty and the
    // entries are named after the kind of each value, not after the label A.
    const ResultSummary crossed = measurementSummary(cross);
    EXPECT_EQ(crossed.label, "X");
    EXPECT_FALSE(crossed.value);
    ASSERT_EQ(crossed.others.size(), 3u);
    EXPECT_EQ(crossed.others[0], (SummaryEntry{"Distance", Quantity(4, UnitType::mm)}));
    EXPECT_EQ(crossed.others[2].label, "Ratio");

    exam::Measurement two;
    two.label = "T";
    two.labels = {{"a", "A", {value(OutputType::distance, 1, UnitType::mm)}},
                  {"b", "B", {value(OutputType::angle, 5, UnitType::degrees)}}};
    // Two labels with one value each: the entries now take the label names A and B, where the
    // cross above took the kinds.
    EXPECT_EQ(measurementSummary(two), (ResultSummary{"T",
                                                      boost::none,
                                                      {{"A", Quantity(1, UnitType::mm)},
                                                       {"B", Quantity(5, UnitType::degrees)}}}));

    exam::Measurement unknown = distance;
    unknown.labels[0].values.push_back({9, 1.0, boost::none});
    EXPECT_EQ(errorOf([&] { measurementSummary(unknown); }), "Unknown output type: 9");
    // Stored data is shown whatever kind a value claims: the unknown one under no label.
    const ResultSummary stored = storedSummary(unknown);
    EXPECT_EQ(stored.label, "D");
    ASSERT_EQ(stored.others.size(), 2u);
    EXPECT_EQ(stored.others[0], (SummaryEntry{"Distance", Quantity(4, UnitType::mm)}));
    EXPECT_EQ(stored.others[1], (SummaryEntry{"", Quantity(1, boost::none)}));
    // For kinds that are all known, both functions must give the same summary.
    EXPECT_EQ(storedSummary(cross), crossed);
}

// A context showing measurements a (30 mm, used by a calculation) and b (5 mm).
struct RowsFixture : ::testing::Test {
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid calcId = QUuid::createUuid();
    std::vector<exam::Measurement> measurements;

    RowsFixture() {
        measurements.resize(2);
        measurements[0].id = a;
        measurements[0].label = "A";
        measurements[0].labels = {{"d", "D", {value(OutputType::distance, 30, UnitType::mm)}}};
        measurements[1].id = b;
        measurements[1].label = "B";
        measurements[1].labels = {{"d", "D", {value(OutputType::distance, 5, UnitType::mm)}}};
    }

    // Builds a GA result of 32 weeks with one HC input. The source names the measurement the input
    // came from, and inputValue is the value the calculation used; resultItems compares it with
    // what that measurement holds now.
    ContextCalculation calc(const boost::optional<Quantity>& inputValue,
                            const boost::optional<QUuid>& source) const {
        return {calcId, "GA", Quantity(32, UnitType::weeks), {{"HC", source, inputValue}}};
    }

    std::vector<QUuid> ids(const std::vector<ResultItem>& items) const {
        std::vector<QUuid> result;
        for (const ResultItem& item : items) {
            result.push_back(item.measurementID);
        }
        return result;
    }
};

TEST_F(RowsFixture, ValidCalculationsFirstThenUnusedMeasurements) {
    // The input of 3 cm equals the 30 mm stored in a once units are converted, so the calculation
    // holds. Its row takes the place of a, and b follows as a measurement that no calculation
    // used.
    const auto items = resultItems({calc(Quantity(3, UnitType::cm), a)}, {a, b}, measurements);
    EXPECT_EQ(ids(items), (std::vector<QUuid>{calcId, b}));
    EXPECT_EQ(items[0].label, "HC");
    EXPECT_EQ(items[0].otherLabels, QStringList({"GA"}));
    EXPECT_EQ(items[1].label, "B");
}

TEST_F(RowsFixture, StaleOrUnrelatedCalculationsAreLeftOut) {
    const QUuid gone = QUuid::createUuid();
    // Each case breaks one condition. In the first, 3.00001 cm is 30.0001 mm, off by more than
    // 1e-6 in either unit, while the 3.00000001 cm used further down is off by only 1e-7 mm.
    const struct {
        const char* what;
        ContextCalculation calculation;
    } cases[] = {
        {"edited by more than 1e-6", calc(Quantity(3.00001, UnitType::cm), a)},
        {"unit that does not convert", calc(Quantity(3, UnitType::ms), a)},
        {"source measurement gone", calc(Quantity(3, UnitType::cm), gone)},
        {"no input names a shown measurement", calc(Quantity(3, UnitType::cm), boost::none)},
        {"no inputs", {calcId, "GA", boost::none, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Once the calculation is dropped, a counts as unused again and must be listed itself;
        // otherwise its value would vanish from the results.
        EXPECT_EQ(ids(resultItems({c.calculation}, {a, b}, measurements)),
                  (std::vector<QUuid>{a, b}));
    }
    // Within 1e-6 the calculation still holds.
    EXPECT_EQ(ids(resultItems({calc(Quantity(3.00000001, UnitType::cm), a)}, {a}, measurements)),
              (std::vector<QUuid>{calcId}));
    // A source measurement that is not shown does not bring the calculation in.
    EXPECT_EQ(ids(resultItems({calc(Quantity(3, UnitType::cm), a)}, {b}, measurements)),
              (std::vector<QUuid>{b}));
}

TEST_F(RowsFixture, MeasurementsThatAreNotOneValueMakeTheCalculationStale) {
    measurements[0].labels[0].values.push_back(value(OutputType::distance, 1, UnitType::mm));
    // The first value is still 30 mm and would match 3 cm. The second value is what makes the
    // measurement unfit as a source, so the calculation drops out and a is listed.
    EXPECT_EQ(ids(resultItems({calc(Quantity(3, UnitType::cm), a)}, {a}, measurements)),
              (std::vector<QUuid>{a}));
}

TEST_F(RowsFixture, StoredContextsListTheirMeasurements) {
    exam::Context first;
    // The middle id belongs to no measurement and is skipped. The rest keeps the order of the ids,
    // b before a, and not that of the measurements vector.
    first.measurementIds = {b, QUuid::createUuid(), a};
    exam::Context second;
    second.measurementIds = {a};
    EXPECT_EQ(ids(calculationRows(first, measurements)), (std::vector<QUuid>{b, a}));
    const auto outputs = contextOutputs({first, second}, measurements);
    // These are b and a from the first context plus a again from the second: a measurement held by
    // two contexts is listed twice.
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].label, "B");
    EXPECT_EQ(outputs[2].label, "A");

    // A stored value of a kind this build does not know still lists its measurement.
    measurements[1].labels[0].values.push_back({9, 2.0, boost::none});
    const auto rows = calculationRows(first, measurements);
    EXPECT_EQ(ids(rows), (std::vector<QUuid>{b, a}));
    // The first row is b, which now has two values and so names them by kind; the unknown kind 9
    // gives an empty label.
    EXPECT_EQ(rows[0].otherLabels, QStringList({"Distance", ""}));
}

TEST(OverlayColours, Values) {
    EXPECT_EQ(measurementColor(), QColor(0, 255, 0, 255));
    EXPECT_EQ(annotationColor(), QColor(255, 255, 0, 255));
}

} // namespace
} // namespace qov::measure
