/*
 * Builds small exams, sessions, captures and measurements whose ids follow from a number, so that
 * tests can predict ids and compare whole addresses.
 */
#pragma once

// Exams for the review models' tests.

#include "core/exam/Exam.h"

#include <QUuid>

#include <memory>

namespace qov::test {

// The closing 1 keeps the id from being null even for n = 0.
inline QUuid fixedId(int n) {
    return QUuid(static_cast<uint>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

inline exam::Capture capture(int n, bool cine = false, std::vector<QString> pictograms = {}) {
    exam::Capture c;
    c.id = fixedId(n);
    // A context with an image range is what makes the capture a cine.
    if (cine) {
        exam::Context context;
        context.range = exam::ImageRange{};
        c.contexts = {context};
    }
    for (QString& name : pictograms) {
        exam::CapturePictogram p;
        p.name = std::move(name);
        c.pictograms.push_back(std::move(p));
    }
    return c;
}

/// A measurement with one output per value list given.
inline exam::Measurement measurement(int n, const QString& label,
                                     std::vector<std::vector<exam::LabelValue>> outputs,
                                     boost::optional<QString> tag = boost::none) {
    exam::Measurement m;
    m.id = fixedId(n);
    m.label = label;
    m.tag = std::move(tag);
    int k = 0;
    for (auto& values : outputs) {
        // Counted up before use, so the first output is "out1" with the name "Out 1".
        ++k;
        m.labels.push_back({QString("out%1").arg(k), QString("Out %1").arg(k), std::move(values)});
    }
    return m;
}

inline exam::Session session(int n, const QString& application = "sample") {
    exam::Session s;
    // The offset separates session ids from the small numbers used for captures and measurements.
    s.id = fixedId(100 + n);
    s.application = application;
    s.probeModel = "C3";
    // n is used as the minute, so it must stay between 0 and 59 for a valid time.
    s.start = QDateTime(QDate(2024, 3, 1), QTime(9, n), Qt::UTC);
    return s;
}

inline ExamPtr examOf(std::vector<exam::Session> sessions, int id = 900) {
    auto e = std::make_shared<exam::Exam>();
    e->id = fixedId(id);
    e->sessions = std::move(sessions);
    return e;
}

} // namespace qov::test
