/*
 * Copies an exam into one Series per session and builds an exam back from such a list. Exam-wide
 * data (id, patient fields, indications, impressions, groups) is repeated in each series, so
 * joinSeries can take it from the first one. The round trip loses data by design of the split:
 * trashed captures and measurements, and groups that no kept measurement uses, do not come back.
 */
#include "gui/patient/SplitExam.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qov::exam {

namespace {

// Items keep their order. The session passed must be the one that holds the items, since isTrashed
// is asked about that session.
template <class T>
std::vector<T> withoutTrash(const std::vector<T>& items, const Session& session) {
    std::vector<T> kept;
    kept.reserve(items.size());
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const T& item) { return !isTrashed(session, item.id); });
    return kept;
}

// A group is identified by tag and index together, and a trashed measurement does not count. If
// one session has a trashed measurement in a group and another session a kept one in the same
// group, the group stays.
bool groupUsed(const Group& group, const std::vector<Session>& sessions) {
    return std::any_of(sessions.begin(), sessions.end(), [&](const Session& session) {
        return std::any_of(session.measurements.begin(), session.measurements.end(),
                           [&](const Measurement& m) {
                               return m.group && m.group->tag == group.tag &&
                                      m.group->index == group.index && !isTrashed(session, m.id);
                           });
    });
}

} // namespace

std::vector<Series> splitExam(const Exam& exam) {
    if (exam.sessions.empty()) {
        throw std::runtime_error("Cannot split exam " + exam.id.toString().toStdString() +
                                 " since it has no sessions");
    }
    // Collected once over all sessions, so a series may carry a group that its own session does
    // not use.
    std::vector<Group> groups;
    std::copy_if(exam.groups.begin(), exam.groups.end(), std::back_inserter(groups),
                 [&](const Group& g) { return groupUsed(g, exam.sessions); });

    std::vector<Series> result;
    result.reserve(exam.sessions.size());
    for (const Session& s : exam.sessions) {
        Series series;
        series.sessionId = s.id;
        series.examId = exam.id;
        series.application = s.application;
        series.workflowID = s.workflowID;
        series.probeSerial = s.probeSerial;
        series.probeModel = s.probeModel;
        series.sessionTime = s.start;
        series.institutionID = s.institutionID;
        series.end = s.end;
        series.location = s.location;
        series.fields = exam.patient;
        series.indications = exam.indications;
        series.impressions = exam.impressions;
        series.groups = groups;
        series.captures = withoutTrash(s.captures, s);
        series.measurements = withoutTrash(s.measurements, s);
        series.namedValues = s.namedValues;
        series.equationValues = s.equationValues;
        result.push_back(std::move(series));
    }
    return result;
}

// Exam-wide values of later series are not compared with those of the first, so callers must pass
// series of one exam. Sessions come out in list order.
Exam joinSeries(const std::vector<Series>& series) {
    if (series.empty()) {
        throw std::runtime_error("Cannot join empty series list");
    }
    const Series& first = series.front();
    Exam exam;
    exam.id = first.examId;
    exam.groups = first.groups;
    exam.patient = first.fields;
    exam.indications = first.indications;
    exam.impressions = first.impressions;
    exam.sessions.reserve(series.size());
    for (const Series& s : series) {
        Session session;
        session.id = s.sessionId;
        session.application = s.application;
        session.workflowID = s.workflowID;
        session.probeSerial = s.probeSerial;
        session.probeModel = s.probeModel;
        session.start = s.sessionTime;
        session.institutionID = s.institutionID;
        session.end = s.end;
        session.location = s.location;
        session.captures = s.captures;
        session.measurements = s.measurements;
        session.namedValues = s.namedValues;
        session.equationValues = s.equationValues;
        exam.sessions.push_back(std::move(session));
    }
    return exam;
}

} // namespace qov::exam
