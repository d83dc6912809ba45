#pragma once

// The texts by which exams are shown and filed: patient and operator names, the patient ID,
// the exam's time and the names of its workflows.

#include "core/enums/types/ExamEnums.h"
#include "core/exam/Exam.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qov::naming {

QString fieldValue(const exam::FieldInfo& fields, exam::KnownFields field);
QString fieldValue(const ExamPtr& exam, exam::KnownFields field);
QString fieldValue(const exam::Series& series, exam::KnownFields field);
QDate fieldDate(const exam::FieldInfo& fields, exam::KnownFields field);

QString patientId(const ExamPtr& exam);

QString patientName(const exam::FieldInfo& fields);
QString patientName(const ExamPtr& exam);
QString patientName(const exam::Exam* exam);
QString patientName(const exam::Series& series);

QString operatorName(const exam::FieldInfo& fields);

/// When the exam began: its earliest session start; invalid without one.
QDateTime examTime(const ExamPtr& exam);

/// The translated titles of the sessions' applications, first occurrence kept, joined with
/// ", "; an application the catalogue lacks is named by its ID.
QString workflowNames(const ExamPtr& exam);

} // namespace qov::naming
