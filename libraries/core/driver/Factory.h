#pragma once

// Drivers are handed out by these factories and owned through DriverPtr.

#include "core/driver/DriverDeleter.h"

namespace qov::driver {

/// The driver without a scanner.
DriverPtr createNull();

} // namespace qov::driver
