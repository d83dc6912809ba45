#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// How a displayed image is mirrored.
QOV_ENUM(Flip,
    ((none, "none"))
    ((horizontal, "horizontal"))
    ((vertical, "vertical"))
    ((both, "both")))

// clang-format on

} // namespace qov
