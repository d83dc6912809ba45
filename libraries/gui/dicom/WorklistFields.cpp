/*
 * Builds worklist queries and decodes their answers from the same two tables, one for the item
 * itself and one for its first scheduled procedure step. The query inserts an empty element per
 * row and the reader hands each row to `read`, so a new row is both asked for and mapped. Texts
 * are converted to UTF-8 once, before the rows are read; if that fails, a flag passed down to the
 * text helpers limits them to ASCII. The step's date row must stay ahead of its time row, because
 * the day is carried from one call of `read` to the next.
 */
#include "gui/dicom/WorklistFields.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"
#include "core/log/Log.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qov::dicom {

namespace {

using exam::KnownFields;

// stepDate and stepTime end up as date-times and share the step's day, whereas date is stored as a
// date alone.
enum class Kind { text, personName, sex, date, stepDate, stepTime };

// A row that names no kind is copied as plain text, which is why most rows have two entries.
struct Attribute {
    DcmTagKey tag;
    KnownFields field;
    Kind kind = Kind::text;
};

// Attributes of the item itself.
const Attribute itemAttributes[] = {
    {DCM_PatientName, KnownFields::lastName, Kind::personName},
    {DCM_PatientID, KnownFields::patientId},
    {DCM_PatientBirthDate, KnownFields::dateOfBirth, Kind::date},
    {DCM_PatientSex, KnownFields::gender, Kind::sex},
    {DCM_AccessionNumber, KnownFields::accessionNumber},
    {DCM_ReferringPhysicianName, KnownFields::referringPhysician},
    {DCM_RequestingPhysician, KnownFields::requestingPhysician},
    {DCM_RequestedProcedureID, KnownFields::requestedProcedureId},
    {DCM_RequestedProcedureDescription, KnownFields::requestedProcedureDescription},
    {DCM_StudyInstanceUID, KnownFields::studyInstanceUid},
    {DCM_RequestedProcedurePriority, KnownFields::requestedProcedurePriority},
    {DCM_PatientTransportArrangements, KnownFields::patientTransportArrangements},
    {DCM_AdmissionID, KnownFields::admissionId},
    {DCM_CurrentPatientLocation, KnownFields::currentPatientLocation},
    {DCM_PatientWeight, KnownFields::patientWeight},
    {DCM_PatientSize, KnownFields::patientSize},
    {DCM_ConfidentialityConstraintOnPatientDataDescription, KnownFields::confidentialityConstraint},
    {DCM_PatientState, KnownFields::patientState},
    {DCM_PregnancyStatus, KnownFields::pregnancyStatus},
    {DCM_MedicalAlerts, KnownFields::medicalAlerts},
    {DCM_Allergies, KnownFields::allergies},
    {DCM_SpecialNeeds, KnownFields::specialNeeds},
    {DCM_SpecificCharacterSet, KnownFields::specificCharacterSet},
    {DCM_InstitutionName, KnownFields::institutionName},
    {DCM_InstitutionAddress, KnownFields::institutionAddress},
};

// Attributes of the first scheduled procedure step.
const Attribute stepAttributes[] = {
    {DCM_ScheduledStationAETitle, KnownFields::scheduledStationAeTitle},
    {DCM_ScheduledProcedureStepStartDate, KnownFields::scheduledProcedureStepStartDate,
     Kind::stepDate},
    {DCM_ScheduledProcedureStepStartTime, KnownFields::scheduledProcedureStepStartTime,
     Kind::stepTime},
    {DCM_Modality, KnownFields::modality},
    {DCM_ScheduledPerformingPhysicianName, KnownFields::scheduledPerformingPhysicianName},
    {DCM_ScheduledProcedureStepDescription, KnownFields::scheduledProcedureStepDescription},
    {DCM_ScheduledStationName, KnownFields::scheduledStationName},
    {DCM_ScheduledProcedureStepLocation, KnownFields::scheduledProcedureStepLocation},
    {DCM_PreMedication, KnownFields::premedication},
    {DCM_ScheduledProcedureStepID, KnownFields::scheduledProcedureStepId},
    {DCM_RequestedContrastAgent, KnownFields::requestedContrastAgent},
    {DCM_ScheduledProcedureStepStatus, KnownFields::scheduledProcedureStepStatus},
};

/// How the item's texts can be read.
enum class Texts {
    utf8,
    /// The item's character set could not be converted: only texts in plain printable
    /// ASCII, which every DICOM character set shares, read the same in any of them.
    asciiOnly,
};

// Bytes from 0x80 up fail whether char is signed (they are negative) or not (they exceed 0x7E).
// The escape byte 0x1B of ISO 2022 sets fails the lower bound. An empty value passes.
bool plainAscii(const OFString& value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A text that cannot be read reliably becomes empty, which the callers treat like a missing one.
QString textOf(OFString value, Texts texts) {
    if (texts == Texts::asciiOnly && !plainAscii(value)) {
        return {};
    }
    return QString::fromUtf8(value.c_str()).trimmed();
}

// The array getter returns all values of a multi-valued element, joined by backslashes, where the
// plain string getter would give one of them. A missing tag yields an empty text.
QString textOf(DcmItem& item, const DcmTagKey& tag, Texts texts = Texts::utf8) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) {
        return {};
    }
    return textOf(value, texts);
}

/// The alphabetic group of a person name: what comes before its first "=".
QString personNameOf(DcmItem& item, const DcmTagKey& tag, Texts texts) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) {
        return {};
    }
    // Without a "=" find returns npos and the whole value is kept. The cut comes before the ASCII
    // check, so "Yamada^Tarou=..." keeps its first group even when the later groups are not ASCII.
    return textOf(value.substr(0, value.find('=')), texts);
}

// The exam's gender field holds these words, as its choices and the DICOM writer do.
const std::pair<const char*, const char*> sexWords[] = {
    {"M", "male"}, {"F", "female"}, {"O", "other"}};

// Case is ignored, so "f" gives "female". Any other code gives an empty text, and the field is
// then left out.
QString sexWordOf(const QString& code) {
    for (const auto& [letter, word] : sexWords) {
        if (code.compare(QLatin1String(letter), Qt::CaseInsensitive) == 0) {
            return QLatin1String(word);
        }
    }
    return {};
}

QDate dateOf(const QString& text) {
    return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
}

// Fractions and colons are dropped first: "143000.25" becomes "143000" and "09:15" becomes "0915".
// The longest format is tried first, then the shortened ones, so "0915" is read by the second. An
// invalid time comes back if none fits.
QTime timeOf(QString text) {
    text = text.section(QLatin1Char('.'), 0, 0).remove(QLatin1Char(':'));
    for (const char* format : {"HHmmss", "HHmm", "HH"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid()) {
            return time;
        }
    }
    return {};
}

// Skipping empty texts keeps absent and empty attributes alike: neither has a key in the map.
void putText(exam::FieldInfo& fields, KnownFields field, const QString& text) {
    if (!text.isEmpty()) {
        fields.texts[enums::toString(field)] = text;
    }
}

// `stepDate` is both input and output: the stepDate row sets it and the stepTime row, in a later
// call on the same item, uses it.
void read(exam::FieldInfo& fields, DcmItem& item, const Attribute& attribute, QDate& stepDate,
          Texts texts) {
    const QString text = attribute.kind == Kind::personName
                             ? personNameOf(item, attribute.tag, texts)
                             : textOf(item, attribute.tag, texts);
    switch (attribute.kind) {
    case Kind::text:
        putText(fields, attribute.field, text);
        break;
    case Kind::personName: {
        // value() gives an empty string past the end, so "Doe" alone sets only the last name,
        // while "Doe^Jane^Q" sets all three. The row's own field is not used here.
        const QStringList parts = text.split(QLatin1Char('^'));
        putText(fields, KnownFields::lastName, parts.value(0).trimmed());
        putText(fields, KnownFields::firstName, parts.value(1).trimmed());
        putText(fields, KnownFields::middleName, parts.value(2).trimmed());
        break;
    }
    case Kind::sex:
        putText(fields, attribute.field, sexWordOf(text));
        break;
    case Kind::date:
        if (const QDate date = dateOf(text); date.isValid()) {
            fields.dates[enums::toString(attribute.field)] = date;
        }
        break;
    case Kind::stepDate:
        // Assigned even when the text does not parse; the invalid date then sends the time row to
        // today's date.
        stepDate = dateOf(text);
        if (stepDate.isValid()) {
            fields.dateTimes[enums::toString(attribute.field)] = QDateTime(stepDate, QTime(0, 0));
        }
        break;
    case Kind::stepTime:
        // The time on the step's date (read before it), or on today's without one.
        if (const QTime time = timeOf(text); time.isValid()) {
            fields.dateTimes[enums::toString(attribute.field)] =
                QDateTime(stepDate.isValid() ? stepDate : QDate::currentDate(), time);
        }
        break;
    }
}

} // namespace

// The empty keys go in first because a later insertion replaces the element. Filling in the date
// and modality before the loops would have them wiped again.
void fillWorklistQuery(DcmItem& keys, const QDate& date, const QString& modality) {
    for (const Attribute& attribute : itemAttributes) {
        keys.insertEmptyElement(attribute.tag);
    }
    DcmItem* step = nullptr;
    // Creates the sequence and its first item when absent. The item belongs to `keys`, so nothing
    // is freed here.
    keys.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    if (!step) {
        throw std::runtime_error("Cannot build the worklist query");
    }
    for (const Attribute& attribute : stepAttributes) {
        step->insertEmptyElement(attribute.tag);
    }
    // An invalid date or empty modality leaves the key empty, which matches every value and merely
    // asks for the attribute to be returned.
    if (date.isValid()) {
        // ASCII digits whatever the device's language: a server reads no other.
        const QByteArray day = QLocale::c().toString(date, QStringLiteral("yyyyMMdd")).toLatin1();
        step->putAndInsertString(DCM_ScheduledProcedureStepStartDate, day.constData());
    }
    if (!modality.isEmpty()) {
        step->putAndInsertString(DCM_Modality, modality.toLatin1().constData());
    }
}

exam::FieldInfo worklistFields(DcmItem& item) {
    exam::FieldInfo fields;
    // Texts come in the answer's character set; read as UTF-8 they would be garbled. The
    // field keeps the set the peer named.
    const QString characterSet = textOf(item, DCM_SpecificCharacterSet);
    // An item that names no character set is not converted: the default set is ASCII, which reads
    // the same as UTF-8.
    Texts texts = Texts::utf8;
    if (!characterSet.isEmpty()) {
        // The toolkit may lack a converter for the set (ISO 2022 escapes with the C library's
        // iconv): its bytes would then be read as UTF-8, escapes and all.
        const OFCondition converted = item.convertToUTF8();
        if (converted.bad()) {
            QOV_LOG(warn) << "Worklist item in character set '" << characterSet.toStdString()
                          << "' cannot be converted (" << converted.text()
                          << "); only its plain ASCII texts are read";
            texts = Texts::asciiOnly;
        }
    }
    // Stays invalid through the first loop, whose table has no step rows, and is set at the
    // earliest by the step's date row.
    QDate stepDate;
    for (const Attribute& attribute : itemAttributes) {
        read(fields, item, attribute, stepDate, texts);
    }
    // Has to follow the loop: the conversion updates the element itself, so the loop may have
    // stored the converted set's name. This puts back the one read beforehand.
    putText(fields, KnownFields::specificCharacterSet, characterSet);
    DcmItem* step = nullptr;
    // Index 0 takes the first step; further ones are not read. An item without the sequence still
    // returns its own fields.
    if (item.findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step, 0).good() && step) {
        for (const Attribute& attribute : stepAttributes) {
            read(fields, *step, attribute, stepDate, texts);
        }
    }
    return fields;
}

exam::FieldInfo worklistFieldsOfFile(const QString& path) {
    DcmFileFormat format;
    const OFCondition loaded = format.loadFile(path.toStdString().c_str());
    if (loaded.bad()) {
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + loaded.text());
    }
    // The conversion to UTF-8 changes the dataset in memory only, not the file. The dataset
    // belongs to `format`, and the returned fields hold their own copies.
    return worklistFields(*format.getDataset());
}

} // namespace qov::dicom
