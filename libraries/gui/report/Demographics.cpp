/*
 * Builds the patient section of the report and supplies the translated labels of the known
 * workflow fields. A field's numeric value is its index in the label table, while its enum name is
 * the key under which the patient's data is stored. Text fields go through one helper, which joins
 * label and value; the date of birth is handled apart because it is stored among the dates and
 * needs formatting. A field without stored data still gets its row, with no value.
 */
#include "gui/report/Demographics.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"
#include "gui/report/FieldRows.h"

#include <QCoreApplication>

#include <array>

namespace qov::report {

namespace {

// One entry of the label table: the source text and an optional note that tells translators what
// it means. The table is indexed by field value, so an entry inserted, removed or moved shifts the
// label of every later field. A null text marks a field without a label, as at index 9. Entries
// missing at the end would also be null, since an array fills up with zeros. The NOOP macros only
// mark texts for extraction, and the NOOP3 form expands to a braced pair, which is why those
// entries have no braces of their own.
struct Label {
    const char* text;
    const char* comment;
};

// In known-field order; the source texts of the context "workflow field text".
const std::array<Label, 52> labels{{
    {QT_TRANSLATE_NOOP("workflow field text", "Patient ID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Last Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "First Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Middle Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Gender"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Referring Physician"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Date Of Birth"), nullptr},
    QT_TRANSLATE_NOOP3("workflow field text", "LMP", "LMP = Last Menstrual Period"),
    QT_TRANSLATE_NOOP3("workflow field text", "EDD", "EDD = Estimated Date of Delivery"),
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Accession Number"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Study ID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Station Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Requested Procedure ID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Requested Procedure Description"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Study Instance UID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Study Date"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Study Time"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Requested Procedure Priority"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Patient Transport Arrangements"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Requesting Physician"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Admission ID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Current Patient Location"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Patient Weight"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Patient Size"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Confidentiality Constraint"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Patient State"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Pregnancy Status"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Medical Alerts"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Allergies"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Special Needs"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Specific Character Set"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Timezone Offset From UTC"), nullptr},
    QT_TRANSLATE_NOOP3("workflow field text", "Scheduled Station AE Title",
                       "AE Title: Application Entity Title, see the DICOM standard PS3.8, "
                       "chapter C"),
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step Start Date"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step Start Time"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Modality"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Performing Physician Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step Description"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Station Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step Location"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Premedication"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step ID"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Institution Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Institution Address"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Requested Contrast Agent"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Scheduled Procedure Step Status"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Animal Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Operator Last Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Operator First Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Operator Middle Name"), nullptr},
    {QT_TRANSLATE_NOOP("workflow field text", "Operator ID"), nullptr},
}};

// The value stays unset if the patient has no such text, which keeps a missing field apart from
// one stored as an empty string.
ReviewField textRow(exam::KnownFields field, const exam::FieldInfo& patient) {
    const auto stored = patient.texts.find(enums::toString(field));
    boost::optional<QString> value;
    if (stored != patient.texts.end()) {
        value = stored->second;
    }
    return {knownFieldLabel(static_cast<int>(field)),
            ReviewField::Text,
            std::move(value),
            {false, false},
            {false, false}};
}

} // namespace

QString knownFieldLabel(int value) {
    // The range check must come before the array access, as the value is a plain int from the
    // caller. Negative values, values from 52 on and the unlabelled index 9 all give an empty
    // string.
    if (value < 0 || value >= static_cast<int>(labels.size()) || !labels[value].text) {
        return QString();
    }
    // Translation happens on each call and not when the table is set up, so the label follows the
    // translator installed at that moment. Context and note must equal those in the table's
    // macros, or the lookup finds no translation.
    return QCoreApplication::translate("workflow field text", labels[value].text,
                                       labels[value].comment);
}

FieldSection demographicsSection(const exam::FieldInfo& patient) {
    using exam::KnownFields;
    FieldSection section;
    section.title = demographicsTitle();
    // The order of this list is the order of the rows in the report.
    for (KnownFields field : {KnownFields::patientId, KnownFields::lastName, KnownFields::firstName,
                              KnownFields::middleName}) {
        section.fields.push_back(textRow(field, patient));
    }
    // Dates are kept in a separate map from texts, though under the same kind of key, so textRow
    // would not find this one.
    const auto birth = patient.dates.find(enums::toString(KnownFields::dateOfBirth));
    section.fields.push_back(
        {QCoreApplication::translate("workflow field text", "Date Of Birth"),
         ReviewField::Text,
         shortDateText(birth == patient.dates.end() ? boost::optional<QDate>()
                                                    : boost::optional<QDate>(birth->second)),
         {false, false},
         {false, false}});
    // These rows follow the date of birth. Gender is shown exactly as it is stored, since textRow
    // translates the label but not the value.
    for (KnownFields field :
         {KnownFields::gender, KnownFields::accessionNumber, KnownFields::operatorId}) {
        section.fields.push_back(textRow(field, patient));
    }
    return section;
}

} // namespace qov::report
