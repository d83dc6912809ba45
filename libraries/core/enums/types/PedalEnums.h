#pragma once

#include "core/enums/Declare.h"

namespace qov::pedal {

// clang-format off

/// The switch of a Bluetooth foot pedal; table order is not the order of the reported bits.
QOV_ENUM(Switch,
    ((noSwitch, "No Switch"))
    ((leftSwitch, "Left Switch"))
    ((rightSwitch, "Right Switch"))
    ((leftSwitchOnK6, "Left Switch on K6"))
    ((rightSwitchOnK6, "Right Switch on K6")))

// clang-format on

} // namespace qov::pedal
