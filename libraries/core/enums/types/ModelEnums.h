#pragma once

#include "core/enums/Declare.h"

namespace qov::model {

// clang-format off

/// What a capture made during an exam holds.
QOV_ENUM(CaptureType,
    ((image, "image"))
    ((movie, "movie"))
    ((rawData, "raw data")))

/// The kind of a label of the global labels model: 0 when a caller gives none, 1 for the
/// labels of a stored capture; the label model gives the others their meaning.
QOV_ENUM(LabelType,
    ((type0, "type 0"))
    ((type1, "type 1"))
    ((type2, "type 2"))
    ((type3, "type 3")))

// clang-format on

} // namespace qov::model
