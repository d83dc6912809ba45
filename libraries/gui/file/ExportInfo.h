#pragma once

// What a DICOM file of an exported capture needs to know of where the capture sits.

#include "core/exam/Exam.h"

#include <cstdint>

namespace qov::dicom {

struct ExportInfo {
    exam::Series series;   ///< the series that holds the capture (a copy)
    exam::Capture capture; ///< the exported capture (a copy)
    std::int32_t seriesIndex = 0;
    std::int32_t captureIndex = 0;
};

} // namespace qov::dicom
