#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The kind of a notification to the user.
QOV_ENUM(NotificationType,
    ((info, "info"))
    ((warn, "warn"))
    ((error, "error")))

// clang-format on

} // namespace qov
