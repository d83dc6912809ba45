#pragma once

#include "core/enums/Declare.h"

namespace qov::connectivity {

// clang-format off

/// The Wi-Fi optimisation that the scanner is asked to carry out.
QOV_ENUM(Optimization,
    ((nextBand, "next band"))
    ((bandSearch, "band search"))
    ((dfs, "dfs"))
    ((debug, "debug")))

// clang-format on

} // namespace qov::connectivity
