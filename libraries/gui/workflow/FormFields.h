#pragma once

// The fields of the patient form and of the report pages (indications and impressions).
// "text" members are the English source texts of the translation context "workflow field
// text", hence UTF-8 bytes rather than QString.

#include "core/enums/types/ExamEnums.h"
#include "core/enums/types/WorkflowEnums.h"
#include "core/meta/Record.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::workflow {

/// One answer offered by a field or a question.
struct Choice {
    QString tag;
    std::string text;
};

inline auto qovFields(const Choice*) {
    return meta::fields(meta::field("tag", &Choice::tag).required(),
                        meta::field("text", &Choice::text).required())
        .flow();
}

QOV_RECORD_EQUALITY(Choice)

/// Shows a field only while the field `tag` holds the choice `is`.
struct VisibleWhen {
    QString tag;
    QString is;
};

inline auto qovFields(const VisibleWhen*) {
    return meta::fields(meta::field("tag", &VisibleWhen::tag).required(),
                        meta::field("is", &VisibleWhen::is).required())
        .flow();
}

QOV_RECORD_EQUALITY(VisibleWhen)

/// An input of the patient form, bound to one of the exam's known fields.
struct PatientField {
    FieldType type = static_cast<FieldType>(-1);
    std::string text;
    exam::KnownFields tag = static_cast<exam::KnownFields>(-1);
    std::vector<Choice> choices;
};

inline auto qovFields(const PatientField*) {
    return meta::fields(meta::field("type", &PatientField::type).required(),
                        meta::field("text", &PatientField::text).required(),
                        meta::field("tag", &PatientField::tag).required(),
                        meta::field("choices", &PatientField::choices));
}

QOV_RECORD_EQUALITY(PatientField)

/// An input of a report page; its answer is stored under `tag`.
struct Field {
    FieldType type = static_cast<FieldType>(-1);
    std::string text;
    QString tag;
    boost::optional<QString> group;
    boost::optional<VisibleWhen> visibleWhen;
    std::vector<Choice> choices;
};

inline auto qovFields(const Field*) {
    return meta::fields(
        meta::field("type", &Field::type).required(), meta::field("text", &Field::text).required(),
        meta::field("tag", &Field::tag).required(), meta::field("group", &Field::group),
        meta::field("visible when", &Field::visibleWhen), meta::field("choices", &Field::choices));
}

QOV_RECORD_EQUALITY(Field)

} // namespace qov::workflow
