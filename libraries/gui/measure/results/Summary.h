#pragma once

// Summaries of what a results list shows: a measurement's outputs, and a calculation over
// labelled inputs.

#include "core/exam/Measurement.h"
#include "gui/measure/calculation/LiveCalcs.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/measure/results/ResultItem.h"

#include <vector>

namespace qov::measure {

/// One output adds its only value under its label, or the label without value and then each
/// value under its output kind's display name. One output goes under `label`; several add
/// `label` without value, then each under its own label. Throws "Unknown output type: N" for
/// a value of an unknown kind.
ResultSummary resultSummary(const QString& label, const std::vector<Output>& outputs);
ResultSummary resultSummary(const Result& result);
/// A stored value with its unit.
Quantity storedQuantity(const exam::LabelValue& value);
/// The summary of a stored measurement, from its label rows.
ResultSummary measurementSummary(const exam::Measurement& measurement);
/// The same for display of stored data: a value of an unknown output kind (read from a file)
/// is shown under an empty label, logged, instead of failing the whole list or picture.
ResultSummary storedSummary(const exam::Measurement& measurement);

/// A calculation with exactly one input shows the input with the calculation as its one
/// further value; otherwise the calculation with its inputs in order. Values are copied as
/// they are. Calc has `label`, an optional Quantity `value` and `inputs` with the same two.
template <class Calc>
ResultSummary calculationOutput(const Calc& calc) {
    ResultSummary summary;
    if (calc.inputs.size() == 1) {
        summary.label = calc.inputs.front().label;
        summary.value = calc.inputs.front().value;
        summary.others.push_back({calc.label, calc.value});
        return summary;
    }
    summary.label = calc.label;
    summary.value = calc.value;
    for (const auto& input : calc.inputs) {
        summary.others.push_back({input.label, input.value});
    }
    return summary;
}

inline ResultSummary liveCalcSummary(const LiveCalc& calc) {
    return calculationOutput(calc);
}

} // namespace qov::measure
