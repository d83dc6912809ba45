/*
 * Shows an exam's trash as session rows and counts its trashed captures. setExam refreshes the
 * rows before the count, so a listener to captureCountChanged finds the rows already up to date.
 */
#include "gui/workflowmodels/review/Trash.h"

#include <algorithm>

namespace qov::model {

namespace {

int trashedCaptures(const ExamPtr& exam) {
    int count = 0;
    if (!exam) {
        return count;
    }
    for (const exam::Session& session : exam->sessions) {
        for (const exam::Capture& capture : session.captures) {
            // Counting goes through the captures because the trash list holds measurement ids too,
            // and those must not add to the number.
            if (std::find(session.trash.begin(), session.trash.end(), capture.id) !=
                session.trash.end()) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

Trash::Trash(QObject* parent) : ReviewRows(parent) {}

Trash::~Trash() = default;

void Trash::setExam(const ExamPtr& exam) {
    applyExam(exam, ReviewMode::trash);
    const int count = trashedCaptures(exam);
    if (count != captureCount_) {
        captureCount_ = count;
        emit captureCountChanged(count);
    }
}

} // namespace qov::model

#include "moc_Trash.cpp"
