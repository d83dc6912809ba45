/*
 * Turns the measurements, averages and calculations of an exam session into the titles, column
 * headers and text rows of four report tables. Averages are the hub: the first id of an average
 * links it to a calculation of the same group, which makes it an output, or to a measurement,
 * which makes it a calculation entry. sectionRows picks the table by number and builds its rows,
 * and sectionHeader then looks at those rows to settle how many columns the Calculations table
 * has. No state is kept between calls.
 */
#include "gui/report/Tables.h"

#include "core/equationq/QuantityText.h"
#include "gui/measure/results/ResultItem.h"
#include "gui/measure/results/Summary.h"
#include "gui/report/AverageValue.h"
#include "gui/report/Dating.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qov::report {

namespace {

// Being [[noreturn]], it lets the switches in sectionTitle and sectionHeader end in their default
// case without a return value.
[[noreturn]] void unknownSection(int type) {
    throw std::runtime_error("Unknown section type: " + std::to_string(type));
}

// The count is the number of ids behind the average: a base of "Volume" with three ids reads
// "Volume (3)".
QString countedLabel(const QString& base, const exam::Average& average) {
    return QStringLiteral("%1 (%2)").arg(base).arg(average.ids.size());
}

std::vector<CalculationEntry> calculationEntries(const std::vector<exam::Measurement>& measurements,
                                                 const std::vector<exam::Calculation>& calculations,
                                                 const std::vector<exam::Average>& averages) {
    std::vector<CalculationEntry> entries;
    for (const exam::Average& average : averages) {
        // The empty check has to come first, because isMeasurementAverage reads the first id with
        // at(0) and would throw. The second check skips averages whose first id is no measurement,
        // so calculationEntry does not reach its own throw for that case.
        if (!average.ids.empty() && isMeasurementAverage(measurements, average)) {
            entries.push_back(calculationEntry(measurements, calculations, average));
        }
    }
    return entries;
}

} // namespace

// The result points into the caller's vector, so it must not be used after that vector is changed
// or destroyed.
const exam::Calculation* findCalculation(const std::vector<exam::Calculation>& calculations,
                                         const exam::Average& average) {
    if (average.ids.empty()) {
        return nullptr;
    }
    const auto found = std::find_if(calculations.begin(), calculations.end(), [&](const auto& c) {
        // The group must match as well as the id, so an equal id under another group instance is
        // not taken. Two absent groups compare equal.
        return c.group == average.group && c.id == average.ids.front();
    });
    return found == calculations.end() ? nullptr : &*found;
}

bool hasCalculation(const std::vector<exam::Calculation>& calculations,
                    const exam::Average& average) {
    return findCalculation(calculations, average) != nullptr;
}

OutputEntry outputEntry(const std::vector<exam::Calculation>& calculations,
                        const exam::Average& average) {
    const exam::Calculation* calculation = findCalculation(calculations, average);
    if (!calculation) {
        throw std::runtime_error("Average " + average.name.toStdString() +
                                 " has no corresponding equation");
    }
    // The label comes from the calculation but the value from the average, not from the single
    // calculation that was found.
    return {countedLabel(calculation->label, average), quantityText(quantityOf(average))};
}

bool isMeasurementAverage(const std::vector<exam::Measurement>& measurements,
                          const exam::Average& average) {
    // at(0) rather than front() makes an average without ids throw instead of being undefined
    // behaviour.
    const QUuid& first = average.ids.at(0);
    return std::any_of(measurements.begin(), measurements.end(),
                       [&](const auto& m) { return m.id == first; });
}

CalculationEntry calculationEntry(const std::vector<exam::Measurement>& measurements,
                                  const std::vector<exam::Calculation>& calculations,
                                  const exam::Average& average) {
    const QUuid& first = average.ids.at(0);
    const auto measurement = std::find_if(measurements.begin(), measurements.end(),
                                          [&](const auto& m) { return m.id == first; });
    if (measurement == measurements.end()) {
        throw std::runtime_error("Average " + average.name.toStdString() +
                                 " has no corresponding measurement");
    }
    QString ga;
    // A gestational age is taken from the first calculation whose sole input is this average's
    // name. A calculation with two or more inputs does not count, even if the name is among them.
    const auto dating = std::find_if(calculations.begin(), calculations.end(), [&](const auto& c) {
        return c.inputs.size() == 1 && c.inputs.front() == average.name;
    });
    if (dating != calculations.end()) {
        ga = quantityText(quantityOf(*dating));
    }
    QString base = measurement->label;
    // The part after the first "::" names one output of the measurement. For "head::bpd" parts[1]
    // is "bpd", and if a label row has that name its label is appended to the measurement's.
    // Without a second part or a matching row the measurement's label stands alone.
    const QStringList parts = average.name.split(QStringLiteral("::"));
    if (parts.size() >= 2) {
        const auto output =
            std::find_if(measurement->labels.begin(), measurement->labels.end(),
                         [&](const exam::LabelRow& row) { return row.name == parts[1]; });
        if (output != measurement->labels.end()) {
            base = measurement->label + ' ' + output->label;
        }
    }
    return {countedLabel(base, average), quantityText(quantityOf(average)), ga};
}

// One entry with an age is enough; sectionRows uses this to give the whole table a third column.
bool hasGA(const std::vector<CalculationEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto& e) { return !e.ga.isEmpty(); });
}

std::vector<OutputEntry> outputEntries(const exam::Session& session) {
    std::vector<OutputEntry> entries;
    for (const exam::Average& average : session.namedValues) {
        if (hasCalculation(session.equationValues, average)) {
            entries.push_back(outputEntry(session.equationValues, average));
        }
    }
    return entries;
}

std::vector<CalculationEntry> calculationEntries(const exam::Session& session) {
    return calculationEntries(session.measurements, session.equationValues, session.namedValues);
}

QString sectionTitle(int type) {
    switch (type) {
    case 0:
        // The last argument is the disambiguation Qt uses in the lookup as well as a note to
        // translators, so rewording it detaches existing translations.
        return QCoreApplication::translate(
            "report", "Dating", "Title for the obstetric calculated dates section in the report.");
    case 1:
        return QCoreApplication::translate("report", "Outputs",
                                           "Title for the section in the report that contains "
                                           "the calculated values derived from measurement "
                                           "values.");
    case 2:
        return QCoreApplication::translate(
            "report", "Calculations", "Title for the named measurements section in the report.");
    case 3:
        return QCoreApplication::translate("report", "Measurements",
                                           "Title for the measurements section in the report.");
    default:
        unknownSection(type);
    }
}

QStringList sectionHeader(int type, const std::vector<QStringList>& rows) {
    auto tr = [](const char* text, const char* comment = nullptr) {
        return QCoreApplication::translate("report", text, comment);
    };
    switch (type) {
    case 0:
        return {tr("Title"), tr("Date"), tr("Gestational Age"),
                tr("EDD", "EDD = Estimated Date of Delivery")};
    case 1:
        return {tr("Output"), tr("Value")};
    case 2: {
        QStringList header{tr("Label"), tr("Value")};
        // The rows must be those sectionRows built for the same type, since their width decides
        // the third column. Rows of two cells, or no rows, give "Label" and "Value" alone.
        if (std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() > 2; })) {
            header << tr("Gestational Age");
        }
        return header;
    }
    case 3:
        return {tr("Label"), tr("Output"), tr("Value")};
    default:
        unknownSection(type);
    }
}

std::vector<QStringList> sectionRows(const QDateTime& sessionStart, const exam::FieldInfo& patient,
                                     const std::vector<exam::Measurement>& measurements,
                                     const std::vector<exam::Average>& averages,
                                     const std::vector<exam::Calculation>& calculations, int type) {
    std::vector<QStringList> rows;
    switch (type) {
    case 0:
        // Only the date of the session start goes into the dating, not its time of day.
        for (const DateEntry& entry : dateEntries(sessionStart.date(), patient, averages)) {
            rows.push_back({entry.title, entry.dateValue, entry.ga, entry.edd});
        }
        break;
    case 1:
        for (const exam::Average& average : averages) {
            // Filtering first keeps outputEntry from throwing for averages that belong to
            // measurements.
            if (hasCalculation(calculations, average)) {
                const OutputEntry entry = outputEntry(calculations, average);
                rows.push_back({entry.label, entry.value});
            }
        }
        break;
    case 2: {
        const auto entries = calculationEntries(measurements, calculations, averages);
        const bool withGa = hasGA(entries);
        for (const CalculationEntry& entry : entries) {
            // The choice is made once for the table, so rows have equal width: if one entry has an
            // age, those without get an empty third cell.
            rows.push_back(withGa ? QStringList{entry.label, entry.value, entry.ga}
                                  : QStringList{entry.label, entry.value});
        }
        break;
    }
    case 3:
        for (const exam::Measurement& measurement : measurements) {
            // A measurement with a tag is a named one and is left out of this table.
            if (measurement.tag) {
                continue;
            }
            const measure::ResultSummary summary = measure::storedSummary(measurement);
            // Without further entries the summary's main value gets a row with an empty output
            // cell. Otherwise there is one row per entry, and the main value gets no row of its
            // own.
            if (summary.others.empty()) {
                rows.push_back({summary.label, QString(), measure::valueText(summary.value)});
            }
            for (const measure::SummaryEntry& entry : summary.others) {
                rows.push_back({summary.label, entry.label, measure::valueText(entry.value)});
            }
        }
        break;
    default:
        unknownSection(type);
    }
    return rows;
}

} // namespace qov::report
