#pragma once

// What a DICOM file of an exported capture needs to know of where the capture sits.

#include "core/exam/Exam.h"

#include <QDateTime>

#include <cstdint>

namespace qov::dicom {

struct ExportInfo {
    exam::Series series;   ///< the series that holds the capture (a copy)
    exam::Capture capture; ///< the exported capture (a copy)
    std::int32_t seriesIndex = 0;
    std::int32_t captureIndex = 0;
    /// When the exam began (its earliest session's start): the study's one date and time;
    /// the series' own start when invalid.
    QDateTime studyTime;
};

} // namespace qov::dicom
