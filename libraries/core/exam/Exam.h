#pragma once

// An exam with its sessions, and one session of it as the export sees it.

#include "core/exam/Capture.h"
#include "core/exam/Equality.h"
#include "core/exam/Group.h"
#include "core/exam/Measurement.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov {
class Image;
}

namespace qov::exam {

struct Location {
    double latitude = 0.0;
    double longitude = 0.0;

    auto tied() const { return std::tie(latitude, longitude); }
};
QOV_TIED_EQUALITY(Location)

/// A table calculation of the measurement engine, kept by (id, group).
struct EquationValue {
    QUuid id;
    QString label;
    QString tag;
    boost::optional<GroupRef> group;
    std::vector<QString> inputs;
    double value = 0.0;
    boost::optional<std::int32_t> unit; ///< a UnitType

    auto tied() const { return std::tie(id, label, tag, group, inputs, value, unit); }
};
QOV_TIED_EQUALITY(EquationValue)

/// A per-tag average of the measurement engine, kept by (name, group); the name is the tag.
struct NamedEquationValue {
    QString name;
    boost::optional<GroupRef> group;
    std::vector<QUuid> ids; ///< the averaged samples, in sample order
    double value = 0.0;
    boost::optional<std::int32_t> unit; ///< a UnitType

    auto tied() const { return std::tie(name, group, ids, value, unit); }
};
QOV_TIED_EQUALITY(NamedEquationValue)

/// The measurement engine's names of the two calculated values.
using Calculation = EquationValue;
using Average = NamedEquationValue;

/// One period of scanning with one workflow and one probe.
struct Session {
    QUuid id;
    QString application;
    QUuid workflowID;
    QString probeSerial;
    QString probeModel;
    QDateTime start;
    boost::optional<std::int32_t> institutionID;
    boost::optional<QDateTime> end;
    boost::optional<Location> location;
    std::vector<Capture> captures;
    std::vector<Measurement> measurements;
    std::vector<NamedEquationValue> namedValues;
    std::vector<EquationValue> equationValues;
    std::vector<QUuid> trash; ///< trashed captures and the measurements only they show

    auto tied() const {
        return std::tie(id, application, workflowID, probeSerial, probeModel, start, institutionID,
                        end, location, captures, measurements, namedValues, equationValues, trash);
    }

    bool hasContent() const {
        return !captures.empty() || !measurements.empty() || !namedValues.empty() ||
               !equationValues.empty() || !trash.empty();
    }
};
QOV_TIED_EQUALITY(Session)

struct Exam {
    QUuid id;
    std::vector<Session> sessions; ///< in order of use; the last is in progress
    std::vector<Group> groups;
    FieldInfo patient;
    FieldInfo indications;
    FieldInfo impressions;

    auto tied() const { return std::tie(id, sessions, groups, patient, indications, impressions); }
};
QOV_TIED_EQUALITY(Exam)

/// One session of an exam as a self-contained record, carrying its own copy of the exam-wide
/// groups and fields: what export and upload send.
struct Series {
    QUuid sessionId;
    QUuid examId;
    QString application;
    QUuid workflowID;
    QString probeSerial;
    QString probeModel;
    QDateTime sessionTime; ///< the session's start
    boost::optional<std::int32_t> institutionID;
    boost::optional<QDateTime> end;
    boost::optional<Location> location;
    FieldInfo fields; ///< the patient fields
    FieldInfo indications;
    FieldInfo impressions;
    std::vector<Group> groups;
    std::vector<Capture> captures;
    std::vector<Measurement> measurements;
    std::vector<NamedEquationValue> namedValues;
    std::vector<EquationValue> equationValues;

    auto tied() const {
        return std::tie(sessionId, examId, application, workflowID, probeSerial, probeModel,
                        sessionTime, institutionID, end, location, fields, indications, impressions,
                        groups, captures, measurements, namedValues, equationValues);
    }
};
QOV_TIED_EQUALITY(Series)

/// A capture is trashed when its ID is in its session's trash.
inline bool isTrashed(const Session& session, const QUuid& captureID) {
    for (const QUuid& id : session.trash) {
        if (id == captureID) {
            return true;
        }
    }
    return false;
}

/// The first capture with the ID, searching the sessions and their captures in order.
inline const Capture* findCapture(const Exam& exam, const QUuid& captureID) {
    for (const Session& session : exam.sessions) {
        for (const Capture& capture : session.captures) {
            if (capture.id == captureID) {
                return &capture;
            }
        }
    }
    return nullptr;
}

} // namespace qov::exam

namespace qov {

/// An exam as it travels in signals: shared and never modified.
using ExamPtr = std::shared_ptr<const exam::Exam>;
/// A capture that shares ownership of its exam.
using CapturePtr = std::shared_ptr<const exam::Capture>;
using ImagesPtr = std::shared_ptr<const std::vector<Image>>;
using RawDataPtr = std::shared_ptr<const std::vector<std::uint8_t>>;

} // namespace qov
