/*
 * Turns a session's measurements into result rows and keeps a list model in step with them. The
 * constructor and update both build the full row list through reviewMeasurementRows: the
 * constructor stores it directly, while update merges it into the rows already there and reports
 * the roles that differ. Role names and values come from the shared measure helpers.
 */
#include "gui/workflowmodels/review/ReviewMeasurements.h"

#include "gui/measure/results/Summary.h"

#include <algorithm>

namespace qov {

std::vector<measure::ResultItem> reviewMeasurementRows(const exam::Session& session,
                                                       ReviewMode mode) {
    const bool trashed = mode == ReviewMode::trash;
    std::vector<measure::ResultItem> rows;
    for (const exam::Measurement& measurement : session.measurements) {
        const bool inTrash = std::find(session.trash.begin(), session.trash.end(),
                                       measurement.id) != session.trash.end();
        // A set tag hides a measurement in review mode but not in trash mode. With measurements 1,
        // 2 and 3, where 2 is tagged and 3 is trashed, review lists 1 and trash lists 3.
        if (inTrash != trashed || (measurement.tag && !trashed)) {
            continue;
        }
        rows.emplace_back(measurement.id, measure::storedSummary(measurement));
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

#include "moc_ReviewMeasurements.cpp"
