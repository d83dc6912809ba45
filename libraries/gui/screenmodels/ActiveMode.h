#pragma once

// What the acoustic index model is told of the imaging modes in use.

#include "core/enums/types/AcousticEnums.h"
#include "core/units/Quantity.h"

#include <vector>

namespace qov::acoustic {

/// One image of a mode: its imaging depth and transmit frequency.
struct ImageSettings {
    Quantity depth;
    Quantity frequency;
};

/// An imaging mode in use; its images matter for B mode only.
struct ActiveMode {
    Mode mode = Mode::b;
    std::vector<ImageSettings> images;
};

} // namespace qov::acoustic
