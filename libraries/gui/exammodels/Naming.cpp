/*
 * Turns exam records into display texts. The overloads for an exam or a series reduce to the one
 * taking FieldInfo, which looks a field up under the text name of its enum value. A null exam
 * gives an empty text or an invalid time instead of failing.
 */
#include "gui/exammodels/Naming.h"

#include "core/enums/Names.h"
#include "core/exam/ExamStart.h"
#include "core/log/Log.h"
#include "gui/application/Catalogue.h"

#include <QCoreApplication>
#include <QStringList>

namespace qov::naming {

using exam::KnownFields;

QString fieldValue(const exam::FieldInfo& fields, KnownFields field) {
    return fields.text(enums::toString(field));
}

QString fieldValue(const ExamPtr& exam, KnownFields field) {
    return exam ? fieldValue(exam->patient, field) : QString();
}

QString fieldValue(const exam::Series& series, KnownFields field) {
    return fieldValue(series.fields, field);
}

QDate fieldDate(const exam::FieldInfo& fields, KnownFields field) {
    return fields.date(enums::toString(field));
}

QString patientId(const ExamPtr& exam) {
    return fieldValue(exam, KnownFields::patientId);
}

// personName takes the last name first, then first and middle; all three are strings, so a swap
// would compile unnoticed.
QString patientName(const exam::FieldInfo& fields) {
    return exam::personName(fieldValue(fields, KnownFields::lastName),
                            fieldValue(fields, KnownFields::firstName),
                            fieldValue(fields, KnownFields::middleName));
}

QString patientName(const ExamPtr& exam) {
    // get() selects the raw pointer overload, which holds the null check.
    return patientName(exam.get());
}

QString patientName(const exam::Exam* exam) {
    return exam ? patientName(exam->patient) : QString();
}

QString patientName(const exam::Series& series) {
    return patientName(series.fields);
}

QString operatorName(const exam::FieldInfo& fields) {
    return exam::personName(fieldValue(fields, KnownFields::operatorLastName),
                            fieldValue(fields, KnownFields::operatorFirstName),
                            fieldValue(fields, KnownFields::operatorMiddleName));
}

QDateTime examTime(const ExamPtr& exam) {
    return exam ? exam::examStart(*exam) : QDateTime();
}

QString workflowNames(const ExamPtr& exam) {
    if (!exam) {
        return {};
    }
    QStringList names;
    for (const exam::Session& session : exam->sessions) {
        QString name;
        try {
            const QByteArray title = application::find(session.application).title.toUtf8();
            // The title itself is the lookup key in this context; translate returns it unchanged
            // if there is no translation.
            name = QCoreApplication::translate("workflow naming", title.constData());
        } catch (const std::exception& e) {
            // The catch sits inside the loop, so one failing lookup leaves the names of the other
            // sessions intact.
            QOV_LOG(warn) << e.what();
            name = session.application;
        }
        // Duplicates are judged by the shown name: titles A, B, A give "A, B", and two
        // applications with the same translated title appear once.
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace qov::naming
