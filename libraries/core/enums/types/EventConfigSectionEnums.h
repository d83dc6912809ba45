#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The sections of one event's configuration in the scanner's sequence memory, in layout order.
QOV_ENUM(EventConfigSection,
    ((tx, "tx"))
    ((mux, "mux"))
    ((tgc, "tgc"))
    ((rx, "rx"))
    ((mbf, "mbf"))
    ((eventTimer, "event timer")))

// clang-format on

} // namespace qov
