#pragma once

// The factory of the simulated driver, beside createNull and createSocket (Factory.h); it
// lives in an area of its own so that only its users link the simulated scanner.

#include "core/driver/DriverDeleter.h"
#include "core/localdriver/Local.h"

#include <string>

namespace qov::driver {

/// A simulated driver whose scanner keeps its data under `directory`.
DriverPtr createLocal(const std::string& directory, Local::Encoder encoder);

} // namespace qov::driver
