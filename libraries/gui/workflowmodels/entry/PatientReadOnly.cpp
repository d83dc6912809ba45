/*
 * Lists patient values as label and text pairs, leaving out those the form already covers. The
 * form's fields and the exam arrive separately and in either order; each setter stores its input
 * and rebuilds the whole list unless the content is equal to what it had. Rows appear only once
 * both inputs are present.
 */
#include "gui/workflowmodels/entry/PatientReadOnly.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"
#include "gui/report/Demographics.h"

#include <QLocale>

#include <algorithm>

namespace qov::workflow {

PatientReadOnly::PatientReadOnly(QObject* parent) : Vector(parent) {}

QHash<int, QByteArray> PatientReadOnly::roleNames() const {
    return {{displayTextRole, "displayText"}, {valueRole, "value"}};
}

QVariant PatientReadOnly::roleData(const PatientEntry& item, int role) const {
    switch (role) {
    case displayTextRole:
        return item.displayText;
    case valueRole:
        return item.value;
    default:
        return {};
    }
}

void PatientReadOnly::setPatientFields(PatientFieldsPtr fields) {
    // Equal content leaves the rows alone but still takes the new pointer, so the previous list is
    // not kept alive from here.
    if (fields && fields_ && *fields == *fields_) {
        fields_ = std::move(fields);
        return;
    }
    fields_ = std::move(fields);
    rebuild();
}

void PatientReadOnly::setExam(ExamPtr exam) {
    // Only the patient values feed the rows, so another exam object with equal values causes no
    // rebuild. If either side is null the comparison is skipped and the list is rebuilt.
    if (exam && exam_ && exam->patient == exam_->patient) {
        exam_ = std::move(exam);
        return;
    }
    exam_ = std::move(exam);
    rebuild();
}

void PatientReadOnly::rebuild() {
    std::vector<PatientEntry> rows;
    // With either input missing, the empty vector goes to setItems below and clears the list.
    if (fields_ && exam_) {
        const QLocale locale;
        // A value gets a row only if its key names a known field, the form does not have that
        // field, and a label exists for it.
        auto add = [&](const std::string& key, const QString& value) {
            const auto known = enums::tryFromString<exam::KnownFields>(key);
            if (!known) {
                return;
            }
            const bool onForm =
                std::any_of(fields_->begin(), fields_->end(),
                            [&](const PatientField& field) { return field.tag == *known; });
            QString label = report::knownFieldLabel(static_cast<int>(*known));
            if (!onForm && !label.isEmpty()) {
                rows.push_back({std::move(label), value});
            }
        };
        const exam::FieldInfo& patient = exam_->patient;
        // Rows are grouped by the kind of value, texts first and flags last, not by their place on
        // a form.
        for (const auto& [key, text] : patient.texts) {
            add(key, text);
        }
        for (const auto& [key, date] : patient.dates) {
            add(key, locale.toString(date, QLocale::ShortFormat));
        }
        for (const auto& [key, number] : patient.integers) {
            add(key, QString::number(number));
        }
        for (const auto& [key, dateTime] : patient.dateTimes) {
            add(key, locale.toString(dateTime, QLocale::ShortFormat));
        }
        for (const auto& [key, flag] : patient.flags) {
            add(key, flag ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    setItems(std::move(rows));
}

} // namespace qov::workflow

#include "moc_PatientReadOnly.cpp"
