#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The needle model chosen for needle guidance: brand followed by model number.
QOV_ENUM(NeedleType,
    ((none, "none"))
    ((other, "other"))
    ((dovenna12, "dovenna12"))
    ((dovenna14, "dovenna14"))
    ((murela12, "murela12"))
    ((ulvo091220, "ulvo091220"))
    ((ulvo121220, "ulvo121220"))
    ((ulvo090920, "ulvo090920"))
    ((ulvo120920, "ulvo120920")))

// clang-format on

} // namespace qov
