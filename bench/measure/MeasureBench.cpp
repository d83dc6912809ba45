// A table formula evaluated through its calculator (lookup, unit conversion, range checks)
// beside the bare equation evaluated on a ready map of the same input.

#include "gui/measure/calculation/TableCalculator.h"

#include <benchmark/benchmark.h>

namespace {

using qov::Quantity;
using qov::measure::Equation;
using qov::measure::EquationInput;
using qov::measure::Range;
using qov::measure::TableCalculator;
using U = qov::UnitType;

// Both benchmarks evaluate this same text, so the gap between their times is what the calculator
// adds. With hc = 30 it gives 8.96 + 16.2 + 8.1 = 33.26, inside the 12 to 42 range set below.
const char* const gaFromHc = "8.96 + (0.540 * {hc}) + (0.0003 * {hc}^3)";

Equation gaEquation() {
    Equation e;
    e.label = QStringLiteral("GA");
    e.tag = QStringLiteral("gestational age");
    e.forceUnits = true;
    e.units = U::weeks;
    e.range = Range{12, 42};
    e.inputs = {EquationInput{QStringLiteral("head circumference"), QStringLiteral("hc"), U::cm,
                              boost::none}};
    e.equation = QString::fromLatin1(gaFromHc);
    return e;
}

void tableCalculator(benchmark::State& state) {
    const TableCalculator calculator(gaEquation());
    const QString hc = QStringLiteral("head circumference");
    // Given in mm on purpose of the conversion: 300 mm becomes the 30 cm that the input declares,
    // the same number the bare equation gets.
    const Quantity measured(300, U::mm);
    // Answers by the input's tag, not by the variable name hc, and gives none for another tag. It
    // captures by reference, so it must not outlive this function.
    const TableCalculator::Lookup lookup = [&](const QString& tag) -> boost::optional<Quantity> {
        if (tag == hc) {
            return measured;
        }
        return boost::none;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculator.calculate(lookup));
    }
}
BENCHMARK(tableCalculator);

void equationOnReadyMap(benchmark::State& state) {
    const qov::EquationQ equation(QString::fromLatin1(gaFromHc));
    const qov::EquationQ::Inputs inputs{{QStringLiteral("hc"), Quantity(30)}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(equation.evaluate(inputs));
    }
}
BENCHMARK(equationOnReadyMap);

} // namespace
