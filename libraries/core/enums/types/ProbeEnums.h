#pragma once

#include "core/enums/Declare.h"

namespace qov::probe {

// clang-format off

/// The array geometry of a probe; phased arrays are described as linear.
QOV_ENUM(Type,
    ((curved, "curved"))
    ((linear, "linear")))

/// The kind of adapter fitted to a probe.
QOV_ENUM(AdapterType,
    ((linear, "linear"))
    ((phased, "phased")))

/// The revision of a probe's board, as a dotted three-part version.
QOV_ENUM(BoardRevision,
    ((v0_9_0, "0.9.0"))
    ((v1_0_0, "1.0.0"))
    ((v1_1_0, "1.1.0"))
    ((v1_1_1, "1.1.1"))
    ((v1_2_0, "1.2.0"))
    ((v2_0_0, "2.0.0"))
    ((v2_1_0, "2.1.0")))

/// Why a probe is connected: to be driven from this device, or to listen to imaging that
/// another device controls.
QOV_ENUM(ConnectFor,
    ((control, "control"))
    ((listen, "listen")))

// clang-format on

} // namespace qov::probe
