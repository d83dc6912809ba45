#pragma once

#include "core/enums/Declare.h"

namespace qov::workflow {

// clang-format off

/// The kind of a data field of a workflow description.
QOV_ENUM(FieldType,
    ((choice, "choice"))
    ((option, "option"))
    ((text, "text"))
    ((notes, "notes"))
    ((date, "date")))

/// The worksheet pages of a workflow.
QOV_ENUM(Page,
    ((patient, "patient"))
    ((indications, "indications"))
    ((review, "review"))
    ((impressions, "impressions")))

/// The kind of a workflow step.
QOV_ENUM(StepType,
    ((measurement, "measurement"))
    ((question, "question"))
    ((annotation, "annotation"))
    ((pictogram, "pictogram")))

// clang-format on

} // namespace qov::workflow
