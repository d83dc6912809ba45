#pragma once

// The simulated object that the simulated scanner draws into its frames.

#include "core/units/Quantity.h"

namespace qov::geometry {

/// Lengths in any length unit; the semi-axes turn with the frame counter.
struct Ellipse {
    Quantity centreX;
    Quantity centreY;
    Quantity semiAxisA;
    Quantity semiAxisB;
};

} // namespace qov::geometry
