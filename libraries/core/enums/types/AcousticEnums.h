#pragma once

#include "core/enums/Declare.h"

namespace qov::acoustic {

// clang-format off

/// The imaging mode.
QOV_ENUM(Mode,
    ((b, "b"))
    ((color, "color"))
    ((m, "m"))
    ((pw, "pw"))
    ((needle, "needle"))
    ((rf, "rf"))
    ((vibro, "vibro")))

// clang-format on

} // namespace qov::acoustic
