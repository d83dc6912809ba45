/*
 * Creates the simulated driver on the heap and hands it to a DriverPtr.
 */
#include "core/localdriver/CreateLocal.h"

#include <utility>

namespace qov::driver {

DriverPtr createLocal(const std::string& directory, Local::Encoder encoder) {
    return DriverPtr(new Local(directory, std::move(encoder)));
}

} // namespace qov::driver
