#pragma once

#include "core/enums/Declare.h"

namespace qov::live {

// clang-format off

/// The "type" member of a live-session JSON message.
QOV_ENUM(MessageType,
    ((pointer, "pointer"))
    ((asset, "asset"))
    ((eulerOrientation, "euler_orientation"))
    ((quaternionOrientation, "quaternion_orientation"))
    ((displayOrientation, "display_orientation")))

// clang-format on

} // namespace qov::live
