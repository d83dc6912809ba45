#pragma once

// The indications and findings forms as report sections: loose fields as rows, the fields of
// a group as a table with one column per group instance, and a size row computed from the
// averaged size measurements of each instance.

#include "core/exam/Exam.h"
#include "gui/report/FieldSection.h"
#include "gui/workflow/FormFields.h"
#include "gui/workflow/Measurement.h"
#include "gui/workflow/PictogramRecords.h"

#include <QString>

#include <functional>
#include <vector>

namespace qov::report {

using CaptureRefs = std::vector<std::reference_wrapper<const exam::Capture>>;

/// Appends the sections of one form; nothing when no field is taken. Throws as fieldRow.
void appendFieldSections(std::vector<FieldSection>& sections, const QString& title,
                         const std::vector<exam::Group>& groups,
                         const std::vector<exam::Average>& averages, const exam::FieldInfo& values,
                         const std::vector<workflow::Field>& fields,
                         const std::vector<workflow::Measurement>& measurements);

std::vector<FieldSection> indicationSections(
    const std::vector<exam::Group>& groups, const std::vector<exam::Average>& averages,
    const exam::FieldInfo& indicationValues, const std::vector<workflow::Field>& indicationFields,
    const std::vector<workflow::Measurement>& measurements);

std::vector<FieldSection> findingSections(const std::vector<exam::Group>& groups,
                                          const std::vector<exam::Average>& averages,
                                          const exam::FieldInfo& impressionValues,
                                          const std::vector<workflow::Field>& impressionFields,
                                          const std::vector<workflow::Measurement>& measurements);

/// Indication sections, then finding sections; the first finding section starts with one
/// pictogram row per combined pictogram that uses a pictogram stored with the captures.
std::vector<FieldSection> indicationAndFindingSections(
    const std::vector<exam::Group>& groups, const CaptureRefs& captures,
    const std::vector<exam::Average>& averages, const exam::FieldInfo& indicationValues,
    const exam::FieldInfo& impressionValues, const std::vector<workflow::Field>& indicationFields,
    const std::vector<workflow::Field>& impressionFields,
    const std::vector<workflow::Measurement>& measurements,
    const std::vector<workflow::CombinedPictogram>& combinedPictograms);

/// One "Notes" row, for an exam whose workflow description is not available.
FieldSection notesSection(const QString& title, const exam::FieldInfo& values);
std::vector<FieldSection> noteSections(const exam::FieldInfo& indicationValues,
                                       const exam::FieldInfo& impressionValues);

/// The exam's groups and indication values with the session's averages.
inline std::vector<FieldSection>
indicationsSections(const exam::Exam& exam, const exam::Session& session,
                    const std::vector<workflow::Field>& fields,
                    const std::vector<workflow::Measurement>& measurements) {
    return indicationSections(exam.groups, session.namedValues, exam.indications, fields,
                              measurements);
}

} // namespace qov::report
