#pragma once

// Worklist items as field values: the query keys we send and the mapping of each answer.

#include "core/exam/Capture.h"

#include <QDate>
#include <QString>

class DcmItem;

namespace qov::dicom {

/// Every attribute we read, as an empty return key, plus the scheduled date and modality
/// as matching keys when given.
void fillWorklistQuery(DcmItem& keys, const QDate& date, const QString& modality);

/// The item's values by field tag ("last name", "scheduled procedure step start date", ...);
/// PatientSex "M", "F", "O" as the gender words "male", "female", "other". Empty texts and
/// values that do not parse are left out.
exam::FieldInfo worklistFields(DcmItem& item);

/// The same for a worklist item stored as a DICOM file; throws when it cannot be read.
exam::FieldInfo worklistFieldsOfFile(const QString& path);

} // namespace qov::dicom
