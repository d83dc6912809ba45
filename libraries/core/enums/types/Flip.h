#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// How the B/colour display is mirrored.
QOV_ENUM(Flip,
    ((none, "none"))
    ((horizontal, "horizontal"))
    ((vertical, "vertical"))
    ((both, "both")))

// clang-format on

} // namespace qov
