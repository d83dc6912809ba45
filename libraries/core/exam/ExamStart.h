#pragma once

// When an exam began: the one study date and time of all its series.

#include "core/exam/Exam.h"

#include <QDateTime>

namespace qov::exam {

/// The earliest valid session start; invalid when no session has one. A session reopened on
/// the same day moves last, so the first session is not always the earliest.
inline QDateTime examStart(const Exam& exam) {
    QDateTime earliest;
    for (const Session& session : exam.sessions) {
        if (session.start.isValid() && (!earliest.isValid() || session.start < earliest)) {
            earliest = session.start;
        }
    }
    return earliest;
}

} // namespace qov::exam
