/*
 * Flattens the outputs of a measurement into labelled rows. Fresh results and stored measurements
 * share one path: stored label rows are first rebuilt as outputs, so both get the same layout. How
 * rows are labelled depends on the number of outputs and of values in them.
 */
#include "gui/measure/Summary.h"

#include "gui/measure/Vocabulary.h"

namespace qov::measure {

namespace {

// Three values under "A" give four rows: "A" without a value, then one per value labelled by its
// output type. An output without values leaves just the heading.
void addOutput(ResultSummary& summary, const QString& label, const Output& output) {
    if (output.values.size() == 1) {
        summary.add(label, output.values.front().value);
        return;
    }
    summary.add(label, boost::none);
    for (const OutputValue& value : output.values) {
        summary.add(outputTypeLabel(static_cast<OutputType>(value.output)), value.value);
    }
}

Output outputOf(const exam::LabelRow& row) {
    Output output{row.name, row.label, {}};
    for (const exam::LabelValue& v : row.values) {
        output.values.push_back({v.type, storedQuantity(v)});
    }
    return output;
}

} // namespace

Quantity storedQuantity(const exam::LabelValue& value) {
    return {value.value,
            value.unit ? boost::make_optional(static_cast<UnitType>(*value.unit)) : boost::none};
}

ResultSummary resultSummary(const QString& label, const std::vector<Output>& outputs) {
    ResultSummary summary;
    // A lone output is shown under the caller's label and its own label is dropped. With no
    // outputs at all, the heading row is what remains.
    if (outputs.size() == 1) {
        addOutput(summary, label, outputs.front());
        return summary;
    }
    summary.add(label, boost::none);
    for (const Output& output : outputs) {
        addOutput(summary, output.label, output);
    }
    return summary;
}

ResultSummary resultSummary(const Result& result) {
    return resultSummary(result.label, result.outputs);
}

ResultSummary measurementSummary(const exam::Measurement& measurement) {
    std::vector<Output> outputs;
    outputs.reserve(measurement.labels.size());
    for (const exam::LabelRow& row : measurement.labels) {
        outputs.push_back(outputOf(row));
    }
    return resultSummary(measurement.label, outputs);
}

} // namespace qov::measure
