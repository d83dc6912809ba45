#pragma once

// The application's driver factory and the platform hooks it gives the socket driver.

#include "core/driver/DriverDeleter.h"

namespace qov::comm {
class TCPSession;
} // namespace qov::comm

namespace qov {

/// 0: the socket driver with the hooks below; 1: the null driver; anything else: none.
driver::DriverPtr createDriver(int kind);

/// Gives the calling Qt thread time-critical priority (the image stream's thread).
void raiseThreadPriority();

/// Binds the session's open, unconnected socket to the platform network `network`.
void bindToNetwork(long network, comm::TCPSession& session);

} // namespace qov
