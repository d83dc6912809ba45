#pragma once

// A workflow field and the exam's stored values turned into one display row.

#include "core/exam/Capture.h"
#include "gui/report/FieldSection.h"
#include "gui/workflow/FormFields.h"

#include <QDate>
#include <QString>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::report {

/// The row of the field stored under `key` (UTF-8). Throws std::runtime_error "Unknown field
/// type <n> at <key>" for a type outside the five kinds. A condition is looked up under its
/// bare tag, never under a group instance's key.
ReviewField fieldRow(const std::string& key, workflow::FieldType type, const std::string& text,
                     const boost::optional<workflow::VisibleWhen>& visibleWhen,
                     const std::vector<workflow::Choice>& choices, const exam::FieldInfo& values);

/// The row of a patient field, keyed by its known field's name, without condition.
ReviewField patientFieldRow(const workflow::PatientField& field, const exam::FieldInfo& values);

/// The system locale's short date text.
boost::optional<QString> shortDateText(const boost::optional<QDate>& date);

QString indicationsTitle();
QString findingsTitle();
QString demographicsTitle();

inline ReviewField patientFieldLine(const workflow::PatientField& field,
                                    const exam::FieldInfo& values) {
    return patientFieldRow(field, values);
}

} // namespace qov::report
