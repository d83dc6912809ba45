// Table calculations of an unchanged session (100 measurements, 50 formulas) beside the 50
// formulas evaluated on ready means.

#include "gui/measure/calculation/SessionCalculations.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using qov::Quantity;
using qov::measure::Equation;
using qov::measure::EquationInput;
using qov::measure::SessionCalculations;
using U = qov::UnitType;

const char* const formula = "8.96 + (0.540 * {hc}) + (0.0003 * {hc}^3)";
// With 10 tags, each is shared by 10 of the 100 measurements and read by 5 of the 50 formulas.
constexpr int tags = 10;
constexpr int formulas = 50;

// Used for formulas and measurements alike, so that every formula finds its input: 3, 13 and 23
// all give "measured 3".
QString measuredTag(int i) {
    return QStringLiteral("measured %1").arg(i % tags);
}

std::vector<Equation> equations() {
    std::vector<Equation> list;
    for (int i = 0; i < formulas; ++i) {
        Equation e;
        e.id = QUuid::createUuid();
        e.label = QStringLiteral("F%1").arg(i);
        // Result tags never equal a measured tag, so no formula feeds another and a single pass
        // can settle the table.
        e.tag = QStringLiteral("result %1").arg(i);
        e.units = U::weeks;
        e.forceUnits = true;
        e.inputs = {EquationInput{measuredTag(i), QStringLiteral("hc"), U::cm, boost::none}};
        e.equation = QString::fromLatin1(formula);
        list.push_back(e);
    }
    return list;
}

qov::exam::Session session() {
    qov::exam::Session s;
    for (int i = 0; i < 100; ++i) {
        qov::exam::Measurement m;
        m.id = QUuid::createUuid();
        m.tag = measuredTag(i);
        // The values under one tag differ, so there is something to average: "measured 0" holds
        // 20, 30 and so on up to 110 cm, with a mean of 65.
        m.labels = {{"line 1", "A", {{0, 20.0 + i, static_cast<std::int32_t>(U::cm)}}}};
        s.measurements.push_back(m);
    }
    return s;
}

void unchangedSession(benchmark::State& state) {
    const std::vector<Equation> table = equations();
    qov::exam::Session s = session();
    SessionCalculations calculations;
    // Writes the first results into the session before the timing starts. From then on each update
    // meets a session that already holds its own results, which is what makes it unchanged.
    qov::measure::applyUpdate(calculations.update({}, s, table), s.equationValues, s.namedValues);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculations.update({}, s, table));
    }
    // Checks the premise after the loop: a second pass would mean the update still found something
    // to settle, and the time would not be that of an unchanged session.
    const int passes = calculations.state().at(boost::none).lastPasses;
    if (passes != 1) {
        state.SkipWithError("an unchanged session took more than one pass");
    }
    state.counters["passes"] = passes;
}
BENCHMARK(unchangedSession);

void formulasOnReadyMeans(benchmark::State& state) {
    std::vector<qov::EquationQ> list;
    for (int i = 0; i < formulas; ++i) {
        list.emplace_back(QString::fromLatin1(formula));
    }
    const qov::EquationQ::Inputs inputs{{QStringLiteral("hc"), Quantity(25)}};
    for (auto _ : state) {
        // One iteration runs all 50 formulas, so its time compares directly with one update of the
        // session.
        for (const qov::EquationQ& e : list) {
            benchmark::DoNotOptimize(e.evaluate(inputs));
        }
    }
}
BENCHMARK(formulasOnReadyMeans);

} // namespace
