#pragma once

#include "core/comm/MessageRouter.h"
#include "core/driver/socket/Unsolicited.h"

#include <chrono>

namespace qov::driver {

/// What a socket engine is built with besides its hooks.
struct SocketOptions {
    /// The handlers of what the scanner sends unasked, by command.
    comm::MessageRouter::Handlers handlers = unsolicitedHandlers();
    /// How long a disconnected session may take to end before it is closed.
    std::chrono::milliseconds lingerLimit{5000};
    /// Drop image datagrams that do not come from the scanner's address (off for set-ups
    /// that relay multicast from elsewhere).
    bool checkStreamSource = true;
};

} // namespace qov::driver
