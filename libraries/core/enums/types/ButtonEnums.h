#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// Which of the probe's two physical buttons was pressed.
QOV_ENUM(Button,
    ((up, "up"))
    ((down, "down")))

// clang-format on

} // namespace qov
