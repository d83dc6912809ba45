/*
 * Flattens a stored measurement into a head entry and a list of further entries.
 * measurementEntries chooses the labels, addOutput expands one output into its values, and both
 * hand their entries to add, so the order of the calls decides which entry becomes the head.
 */
#include "gui/report/MeasurementEntries.h"

#include "core/enums/types/Measure.h"
#include "gui/report/AverageValue.h"

#include <QCoreApplication>

#include <array>

namespace qov::report {

namespace {

// In output type order.
const std::array<const char*, 7> outputTypeNames{{
    QT_TRANSLATE_NOOP("measurements", "Distance"),
    QT_TRANSLATE_NOOP("measurements", "Angle"),
    QT_TRANSLATE_NOOP("measurements", "Ratio"),
    QT_TRANSLATE_NOOP("measurements", "Area"),
    QT_TRANSLATE_NOOP("measurements", "Circumference"),
    QT_TRANSLATE_NOOP("measurements", "Heart Rate"),
    QT_TRANSLATE_NOOP("measurements", "Velocity"),
}};

// Types outside 0 to 6 give an empty label instead of reading past the table.
QString outputTypeLabel(std::int32_t type) {
    if (type < 0 || type >= static_cast<std::int32_t>(outputTypeNames.size())) {
        return QString();
    }
    return QCoreApplication::translate("measurements", outputTypeNames[type]);
}

void add(MeasurementEntries& entries, MeasurementEntry entry) {
    // An empty head label marks the head as still free; once a labelled entry has taken it, later
    // ones are appended.
    if (entries.head.label.isEmpty()) {
        entries.head = std::move(entry);
    } else {
        entries.others.push_back(std::move(entry));
    }
}

void addOutput(MeasurementEntries& entries, const QString& label, const exam::LabelRow& output) {
    if (output.values.size() == 1) {
        add(entries, {label, quantityOf(output.values.front())});
        return;
    }
    // For an output "A" with a distance and an angle this yields "A" without a value, then
    // "Distance" and "Angle" with theirs.
    add(entries, {label, boost::none});
    for (const exam::LabelValue& value : output.values) {
        add(entries, {outputTypeLabel(value.type), quantityOf(value)});
    }
}

} // namespace

MeasurementEntries measurementEntries(const exam::Measurement& measurement) {
    MeasurementEntries entries;
    if (measurement.labels.size() == 1) {
        addOutput(entries, measurement.label, measurement.labels.front());
        return entries;
    }
    add(entries, {measurement.label, boost::none});
    for (const exam::LabelRow& output : measurement.labels) {
        addOutput(entries, output.label, output);
    }
    return entries;
}

} // namespace qov::report
