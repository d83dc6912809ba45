#pragma once

// What a packet from a cast device asks of the application, decided from its header alone.
// A pure function over the received bytes, shared by the cast device and the fuzzer.

#include "core/comm/BleFramer.h"

namespace qov::bluetooth {

enum class CastAction {
    none,
    sendPublicKey,
    /// The channel key; then the firmware versions are asked for.
    takeAesKey,
    /// The firmware versions (encrypted); then the known networks are asked for.
    takeVersions,
    /// The known networks (encrypted), which complete the handshake.
    takeKnownNetworks,
    /// The known networks again, unasked.
    refreshKnownNetworks,
    /// A network whose password the cast needs (its SSID encrypted).
    passwordNeeded,
};

CastAction castAction(const comm::BleHeader& header);

} // namespace qov::bluetooth
