/*
 * Fills the list from the report's output entries, directly at construction and by merging on
 * later updates.
 */
#include "gui/workflowmodels/review/ReviewAverages.h"

namespace qov {

ReviewAverages::ReviewAverages(const exam::Session& session, QObject* parent)
    : ReviewEntries(parent) {
    // The condition tests whether a list was built, not whether it has rows.
    if (auto rows = tryBuild([&] { return report::outputEntries(session); }, "averages")) {
        items = std::move(*rows);
    }
}

ReviewAverages::~ReviewAverages() = default;

void ReviewAverages::update(const exam::Session& session) {
    if (auto rows = tryBuild([&] { return report::outputEntries(session); }, "averages")) {
        // A list that was built but is empty is merged too.
        mergeEntries(std::move(*rows));
    }
}

} // namespace qov

#include "moc_ReviewAverages.cpp"
