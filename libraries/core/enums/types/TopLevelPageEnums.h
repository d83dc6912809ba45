#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The application's top-level page.
QOV_ENUM(TopLevelPage,
    ((home, "home"))
    ((scanning, "scanning"))
    ((listen, "listen"))
    ((login, "login")))

// clang-format on

} // namespace qov
