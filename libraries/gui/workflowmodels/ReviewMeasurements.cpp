/*
 * Turns a session's measurements into the rows of a review list model, keeping those that belong
 * to the requested mode. The constructor and update both build a complete row vector through
 * reviewMeasurementRows; the constructor stores it directly, while update hands it to mergeItems,
 * which is told to match rows by measurement ID and how to find their changed roles. Each summary
 * comes from measure::measurementSummary, and the tolerant variant is built only when that call
 * throws a std::exception.
 */
#include "gui/workflowmodels/ReviewMeasurements.h"

#include "core/log/Log.h"
#include "gui/measure/Summary.h"
#include "gui/measure/Vocabulary.h"

#include <algorithm>
#include <exception>

namespace qov {

namespace {

QString typeLabel(std::int32_t type) {
    try {
        // A std::exception from the lookup becomes an empty label, so one value without a name
        // does not cost the measurement its whole summary.
        return measure::outputTypeLabel(static_cast<measure::OutputType>(type));
    } catch (const std::exception&) {
        return {};
    }
}

/// The composition of measure::measurementSummary, with an empty label for a value whose
/// output type has no display name.
measure::ResultSummary tolerantSummary(const exam::Measurement& measurement) {
    measure::ResultSummary summary;
    const auto addRow = [&summary](const QString& label, const exam::LabelRow& row) {
        // A single value shares the line with its label. Otherwise the label stands alone and each
        // value follows on its own line: three values give four lines, no values just the label.
        if (row.values.size() == 1) {
            summary.add(label, measure::storedQuantity(row.values.front()));
            return;
        }
        summary.add(label, boost::none);
        for (const exam::LabelValue& value : row.values) {
            summary.add(typeLabel(value.type), measure::storedQuantity(value));
        }
    };
    // With a single label row the measurement's own label heads the values, and the row's label is
    // not shown.
    if (measurement.labels.size() == 1) {
        addRow(measurement.label, measurement.labels.front());
        return summary;
    }
    summary.add(measurement.label, boost::none);
    for (const exam::LabelRow& row : measurement.labels) {
        addRow(row.label, row);
    }
    return summary;
}

measure::ResultSummary summaryOf(const exam::Measurement& measurement) {
    try {
        return measure::measurementSummary(measurement);
    } catch (const std::exception& e) {
        QOV_LOG(warn) << "Measurement " << measurement.id.toString().toStdString()
                      << " is shown without a label for a value: " << e.what();
        return tolerantSummary(measurement);
    }
}

} // namespace

std::vector<measure::ResultItem> reviewMeasurementRows(const exam::Session& session,
                                                       ReviewMode mode) {
    const bool trashed = mode == ReviewMode::trash;
    std::vector<measure::ResultItem> rows;
    for (const exam::Measurement& measurement : session.measurements) {
        const bool inTrash = std::find(session.trash.begin(), session.trash.end(),
                                       measurement.id) != session.trash.end();
        // Trash mode takes every trashed measurement, tagged or not. Otherwise both trashed and
        // tagged ones are left out.
        if (inTrash != trashed || (measurement.tag && !trashed)) {
            continue;
        }
        rows.emplace_back(measurement.id, summaryOf(measurement));
    }
    return rows;
}

ReviewMeasurements::ReviewMeasurements(const exam::Session& session, ReviewMode mode,
                                       QObject* parent)
    : Vector(parent) {
    items = reviewMeasurementRows(session, mode);
}

ReviewMeasurements::~ReviewMeasurements() = default;

QHash<int, QByteArray> ReviewMeasurements::roleNames() const {
    return measure::resultItemRoleNames();
}

void ReviewMeasurements::update(const exam::Session& session, ReviewMode mode) {
    mergeItems(
        reviewMeasurementRows(session, mode),
        [](const measure::ResultItem& a, const measure::ResultItem& b) {
            return a.measurementID == b.measurementID;
        },
        [](const measure::ResultItem& a, const measure::ResultItem& b) {
            return measure::changedResultRoles(a, b);
        });
}

QVariant ReviewMeasurements::roleData(const measure::ResultItem& item,
                                      measure::ResultsRoles role) const {
    return measure::resultItemData(item, role);
}

} // namespace qov
