#pragma once

#include "core/enums/Declare.h"

namespace qov::process {

// clang-format off

/// The file format of exported images; the names are stored in settings and given to the
/// image writer.
QOV_ENUM(ExportFormat,
    ((dicom, "dicom"))
    ((jpeg, "jpeg"))
    ((png, "png"))
    ((bmp, "bmp")))

/// An item shown on the live imaging screen; one bit each, used as a flag set.
QOV_ENUM_VALUES(OnScreenDisplay,
    ((depth, 1, "depth"))
    ((frameRate, 2, "frame rate"))
    ((patientName, 4, "patient name"))
    ((patientId, 8, "patient id"))
    ((battery, 16, "battery"))
    ((temperature, 32, "temperature")))

// clang-format on

} // namespace qov::process
