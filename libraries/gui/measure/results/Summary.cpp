/*
 * Builds result summaries from the outputs of fresh results and stored measurements. Stored label
 * rows are first converted to outputs, so both sources share one set of layout rules. The naming
 * of output kinds is passed in as a function, which lets stored data be displayed even when a kind
 * is unknown.
 */
#include "gui/measure/results/Summary.h"

#include "core/log/Log.h"
#include "gui/measure/results/Vocabulary.h"

#include <exception>

namespace qov::measure {

namespace {

using TypeLabel = QString (*)(std::int32_t);

QString strictLabel(std::int32_t type) {
    return outputTypeLabel(static_cast<OutputType>(type));
}

// Gives an empty label where strictLabel throws, so the value itself can still be listed.
QString tolerantLabel(std::int32_t type) {
    try {
        return strictLabel(type);
    } catch (const std::exception&) {
        return {};
    }
}

void addOutput(ResultSummary& summary, const QString& label, const Output& output,
               TypeLabel typeLabel = strictLabel) {
    // A single value goes directly beside the label and its kind is not looked up. With none or
    // several, the label stands alone, followed by the values there are.
    if (output.values.size() == 1) {
        summary.add(label, output.values.front().value);
        return;
    }
    summary.add(label, boost::none);
    for (const OutputValue& value : output.values) {
        summary.add(typeLabel(value.output), value.value);
    }
}

Output outputOf(const exam::LabelRow& row) {
    Output output{row.name, row.label, {}};
    for (const exam::LabelValue& v : row.values) {
        output.values.push_back({v.type, storedQuantity(v)});
    }
    return output;
}

ResultSummary summaryOf(const QString& label, const std::vector<Output>& outputs,
                        TypeLabel typeLabel) {
    ResultSummary summary;
    // A sole output appears under the measurement's label, not its own. Two outputs labelled PSV
    // and EDV with one value each give the label without a value, then PSV and EDV with theirs.
    if (outputs.size() == 1) {
        addOutput(summary, label, outputs.front(), typeLabel);
        return summary;
    }
    summary.add(label, boost::none);
    for (const Output& output : outputs) {
        addOutput(summary, output.label, output, typeLabel);
    }
    return summary;
}

std::vector<Output> outputsOf(const exam::Measurement& measurement) {
    std::vector<Output> outputs;
    outputs.reserve(measurement.labels.size());
    for (const exam::LabelRow& row : measurement.labels) {
        outputs.push_back(outputOf(row));
    }
    return outputs;
}

} // namespace

Quantity storedQuantity(const exam::LabelValue& value) {
    // The stored unit number is cast without a range check, and a missing one stays missing.
    return {value.value,
            value.unit ? boost::make_optional(static_cast<UnitType>(*value.unit)) : boost::none};
}

ResultSummary resultSummary(const QString& label, const std::vector<Output>& outputs) {
    return summaryOf(label, outputs, strictLabel);
}

ResultSummary resultSummary(const Result& result) {
    return resultSummary(result.label, result.outputs);
}

ResultSummary measurementSummary(const exam::Measurement& measurement) {
    return summaryOf(measurement.label, outputsOf(measurement), strictLabel);
}

ResultSummary storedSummary(const exam::Measurement& measurement) {
    const std::vector<Output> outputs = outputsOf(measurement);
    // The strict pass comes first so that an unknown kind is logged. The second pass starts a new
    // summary, so nothing half built by the first remains.
    try {
        return summaryOf(measurement.label, outputs, strictLabel);
    } catch (const std::exception& e) {
        QOV_LOG(warn) << "Measurement " << measurement.id.toString().toStdString()
                      << " is shown without a label for a value: " << e.what();
        return summaryOf(measurement.label, outputs, tolerantLabel);
    }
}

} // namespace qov::measure
