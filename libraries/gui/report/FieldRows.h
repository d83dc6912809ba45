#pragma once

// A workflow field and the exam's stored values turned into one display row.

#include "core/exam/Capture.h"
#include "core/exam/Group.h"
#include "gui/report/FieldSection.h"
#include "gui/workflow/FormFields.h"

#include <QDate>
#include <QString>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::report {

/// The row of the field stored under `key` (UTF-8). Throws std::runtime_error "Unknown field
/// type <n> at <key>" for a type outside the five kinds. The condition is read under its bare
/// tag: this form knows no group instance.
ReviewField fieldRow(const std::string& key, workflow::FieldType type, const std::string& text,
                     const boost::optional<workflow::VisibleWhen>& visibleWhen,
                     const std::vector<workflow::Choice>& choices, const exam::FieldInfo& values);

/// The row of one field of the form `form`, in `instance` (none outside a group): stored under
/// the field's key there, its condition read under conditionKey.
ReviewField fieldRow(const workflow::Field& field, const boost::optional<exam::GroupRef>& instance,
                     const std::vector<workflow::Field>& form, const exam::FieldInfo& values);

/// "group|index|tag": the key of a field's answer in a group instance.
QString groupedKey(const exam::GroupRef& instance, const QString& tag);

/// Where a "visible when" condition naming `tag` reads its deciding answer: in a group
/// instance whose group has a field of that tag in `form`, under the instance's key; else
/// under the bare tag. The forms and the report both read conditions through this.
QString conditionKey(const QString& tag, const boost::optional<exam::GroupRef>& instance,
                     const std::vector<workflow::Field>& form);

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
