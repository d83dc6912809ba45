#pragma once

#include "core/enums/Declare.h"

namespace qov::log {

// clang-format off

/// The log level; a lower value is more severe.
QOV_ENUM(Level,
    ((fatal, "fatal"))
    ((error, "error"))
    ((warn, "warn"))
    ((info, "info"))
    ((debug, "debug"))
    ((realtime, "realtime"))
    ((trace, "trace"))
    ((monitor, "monitor")))

// clang-format on

} // namespace qov::log
