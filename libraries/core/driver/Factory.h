#pragma once

// Drivers are handed out by these factories and owned through DriverPtr.

#include "core/driver/DriverDeleter.h"
#include "core/driver/socket/Socket.h"

namespace qov::driver {

/// The driver without a scanner.
DriverPtr createNull();

/// The driver of a real scanner; both hooks must be real functions.
DriverPtr createSocket(ThreadHook threadHook, SocketHook socketHook);

} // namespace qov::driver
