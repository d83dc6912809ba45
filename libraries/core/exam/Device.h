#pragma once

// The display on which a capture was taken.

#include "core/exam/Equality.h"

#include <cstdint>

namespace qov::exam {

struct Device {
    double pixelsPerMM = 0.0;
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;

    auto tied() const { return std::tie(pixelsPerMM, screenWidth, screenHeight); }
};
QOV_TIED_EQUALITY(Device)

} // namespace qov::exam
