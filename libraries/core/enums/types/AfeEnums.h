#pragma once

#include "core/enums/Declare.h"

namespace qov::afe {

// clang-format off

/// Whether the front end's active input termination is on; "enabled" comes first.
QOV_ENUM(AcTerm,
    ((enabled, "enabled"))
    ((disabled, "disabled")))

/// The value of the active input termination.
QOV_ENUM(AcTermVal,
    ((low, "low"))
    ((med, "med"))
    ((high, "high"))
    ((ultra, "ultra")))

/// The front end's digital high-pass filter.
QOV_ENUM(DigiHpf,
    ((off, "off"))
    ((low, "low"))
    ((med, "med"))
    ((high, "high")))

/// The clamp level of the low-noise amplifier.
QOV_ENUM(LnaClamp,
    ((automatic, "auto"))
    ((low, "low"))
    ((med, "med"))
    ((high, "high")))

/// The gain of the low-noise amplifier.
QOV_ENUM(LnaGain,
    ((low, "low"))
    ((med, "med"))
    ((high, "high")))

/// The high-pass filter of the low-noise amplifier.
QOV_ENUM(LnaHpf,
    ((off, "off"))
    ((low, "low"))
    ((med, "med"))
    ((high, "high"))
    ((ultra, "ultra")))

/// The front end's low-pass filter.
QOV_ENUM(Lpf,
    ((low, "low"))
    ((med, "med"))
    ((high, "high"))
    ((ultra, "ultra")))

/// The clamp of the programmable-gain amplifier; the level "0" is `zero` in code.
QOV_ENUM(PgaClamp,
    ((disabled, "disabled"))
    ((m2, "m2"))
    ((zero, "0")))

/// The gain of the programmable-gain amplifier.
QOV_ENUM(PgaGain,
    ((low, "low"))
    ((med, "med"))
    ((high, "high"))
    ((ultra, "ultra")))

/// How far the front end powers down during line formation.
QOV_ENUM(PowerDownMode,
    ((off, "off"))
    ((partial, "partial"))
    ((full, "full")))

/// The power mode of the front end's VCA; runs from high down to low.
QOV_ENUM(VcaPower,
    ((high, "high"))
    ((normal, "normal"))
    ((low, "low")))

// clang-format on

} // namespace qov::afe
