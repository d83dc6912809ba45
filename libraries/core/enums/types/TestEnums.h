#pragma once

#include "core/enums/Declare.h"

namespace qov::test {

// clang-format off

/// The outcome of one scanner self-test.
QOV_ENUM(Status,
    ((passed, "passed"))
    ((failed, "failed"))
    ((imaging, "imaging"))
    ((user, "user")))

/// The kind of scanner self-test.
QOV_ENUM(Type,
    ((voltage, "voltage"))
    ((thermistor, "thermistor"))
    ((afe, "afe"))
    ((fpga, "fpga"))
    ((msp, "msp"))
    ((wifi, "wifi"))
    ((led, "led"))
    ((buzzer, "buzzer"))
    ((fan, "fan"))
    ((charger, "charger"))
    ((button, "button"))
    ((bandwidth, "bandwidth"))
    ((stimulus, "stimulus"))
    ((burnin, "burnin"))
    ((doppler, "doppler"))
    ((element, "element"))
    ((imaging, "imaging"))
    ((channel, "channel"))
    ((battery, "battery"))
    ((inactive, "inactive")))

// clang-format on

} // namespace qov::test
