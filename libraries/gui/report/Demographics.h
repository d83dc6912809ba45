#pragma once

// The display labels of the known patient fields and the demographics section of an exam
// whose workflow description is not available.

#include "core/exam/Capture.h"
#include "gui/report/FieldSection.h"

#include <QString>

namespace qov::report {

/// The translated label; empty for "date input type" and for values outside the table.
QString knownFieldLabel(int value);

/// Patient ID, the three names, date of birth, gender, accession number and operator ID.
FieldSection demographicsSection(const exam::FieldInfo& patient);

inline FieldSection patientDemographicsSection(const exam::FieldInfo& patient) {
    return demographicsSection(patient);
}

} // namespace qov::report
