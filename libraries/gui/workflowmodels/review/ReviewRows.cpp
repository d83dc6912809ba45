/*
 * Reconciles session rows with an exam: positions both sides have are updated in place, then the
 * tail grows or shrinks to the session count. With 2 rows and 5 sessions, rows 0 and 1 are updated
 * and rows 2 to 4 inserted.
 */
#include "gui/workflowmodels/review/ReviewRows.h"

#include <algorithm>

namespace qov {

void ReviewRows::applyExam(const ExamPtr& exam, ReviewMode mode) {
    if (!exam) {
        setItems({});
        return;
    }
    // This aliasing pointer addresses the patient inside the exam but shares ownership of the
    // whole exam, so a row that holds it keeps the exam alive. The session pointers below work the
    // same way.
    const ReviewSession::PatientPtr patient(exam, &exam->patient);
    const auto& sessions = exam->sessions;
    const auto sessionPtr = [&](std::size_t i) {
        return ReviewSession::SessionPtr(exam, &sessions[i]);
    };
    const std::size_t paired = std::min(items.size(), sessions.size());
    for (std::size_t i = 0; i < paired; ++i) {
        const QVector<int> roles = items[i].update(*exam, patient, sessionPtr(i), mode);
        if (!roles.isEmpty()) {
            notifyChanged(static_cast<int>(i), roles);
        }
    }
    if (sessions.size() > items.size()) {
        std::vector<ReviewSession> fresh;
        fresh.reserve(sessions.size() - paired);
        for (std::size_t i = paired; i < sessions.size(); ++i) {
            fresh.emplace_back(*exam, patient, sessionPtr(i), mode);
        }
        beginInsertRows(QModelIndex(), static_cast<int>(paired),
                        static_cast<int>(sessions.size() - 1));
        std::move(fresh.begin(), fresh.end(), std::back_inserter(items));
        endInsertRows();
    } else if (items.size() > sessions.size()) {
        removeItems(static_cast<int>(sessions.size()), static_cast<int>(items.size() - 1));
    }
}

} // namespace qov
