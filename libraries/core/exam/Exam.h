#pragma once

// An exam with its sessions, and one session of it as the export sees it.

#include "core/exam/Capture.h"
#include "core/exam/Measurement.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

namespace qov::exam {

struct Session {
    QUuid id;
    QString application;
    QString probeModel;
    QDateTime time;
    std::vector<Capture> captures;
    std::vector<Measurement> measurements;
};

struct Exam {
    QUuid id;
    std::vector<Session> sessions;
    FieldInfo fields;
};

struct Series {
    QUuid examId;
    QString application;
    QString probeModel;
    QDateTime sessionTime;
    FieldInfo fields;
    std::vector<Capture> captures;
    std::vector<Measurement> measurements;
};

} // namespace qov::exam

namespace qov {

/// An exam as it travels in signals: shared and never modified.
using ExamPtr = std::shared_ptr<const exam::Exam>;

} // namespace qov
