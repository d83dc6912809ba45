#pragma once

// The display on which a capture was taken.

namespace qov::exam {

struct Device {
    double density = 0.0;
    unsigned width = 0;     ///< pixels of the capturing screen
    unsigned height = 0;    ///< pixels of the capturing screen
    bool rightSide = false; ///< rulers and labels on the right, colour bar on the left
};

} // namespace qov::exam
