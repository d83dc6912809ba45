#pragma once

#include "core/enums/Declare.h"

namespace qov::driver {

// clang-format off

/// The kind of a driver error; the names serve as the error texts.
QOV_ENUM(ErrorType,
    ((portClosed, "Port is closed"))
    ((exception, "Exception ocurred"))
    ((timeout, "Operation timed out"))
    ((failed, "Operation failed"))
    ((cancelled, "Cancelled by user")))

// clang-format on

} // namespace qov::driver
