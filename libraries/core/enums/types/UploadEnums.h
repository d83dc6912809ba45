#pragma once

#include "core/enums/Declare.h"

namespace qov::upload {

// clang-format off

/// The status of an exam's cloud upload, DICOM upload or media export.
QOV_ENUM(Status,
    ((none, "none"))
    ((inProgress, "in progress"))
    ((failed, "failed"))
    ((succeeded, "succeeded")))

// clang-format on

} // namespace qov::upload
