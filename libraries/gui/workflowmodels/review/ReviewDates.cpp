/*
 * Fills the list from the report's date entries, which are computed from the session's start day,
 * the patient's fields and the session's named values. The constructor and the update share one
 * helper, so both build from the same inputs.
 */
#include "gui/workflowmodels/review/ReviewDates.h"

namespace qov {

namespace {

std::vector<report::DateEntry> datesOf(const exam::Session& session,
                                       const exam::FieldInfo& patient) {
    return report::dateEntries(session.start.date(), patient, session.namedValues);
}

} // namespace

ReviewDates::ReviewDates(const exam::Session& session, const exam::FieldInfo& patient,
                         QObject* parent)
    : ReviewEntries(parent) {
    if (auto rows = tryBuild([&] { return datesOf(session, patient); }, "dating")) {
        // Assigned without model signals, since no view can be attached during construction.
        items = std::move(*rows);
    }
}

ReviewDates::~ReviewDates() = default;

void ReviewDates::update(const exam::Session& session, const exam::FieldInfo& patient) {
    if (auto rows = tryBuild([&] { return datesOf(session, patient); }, "dating")) {
        mergeEntries(std::move(*rows));
    }
}

} // namespace qov

#include "moc_ReviewDates.cpp"
