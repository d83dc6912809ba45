#pragma once

#include "core/comm/MessageRouter.h"

namespace qov::driver {

/// The handlers of the thirteen messages the scanner sends unasked. Each turns its payload
/// into one record and emits it on the matching member of the `SocketSignals` block given
/// as the router's context; malformed messages are logged and dropped.
comm::MessageRouter::Handlers unsolicitedHandlers();

} // namespace qov::driver
