#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The window function applied by a signal-processing block.
QOV_ENUM(WindowType,
    ((hanning, "hanning"))
    ((hamming, "hamming"))
    ((blackman, "blackman"))
    ((flatTop, "flatTop"))
    ((blackmanHarris, "blackmanHarris"))
    ((blackmanNuttal, "blackmanNuttal"))
    ((nuttal, "nuttal"))
    ((sine, "sine"))
    ((rectangle, "rectangle")))

// clang-format on

} // namespace qov
