/*
 * Deletes drivers here, where IDriver is a complete type, so owners can manage with its forward
 * declaration.
 */
#include "core/driver/DriverDeleter.h"

#include "core/driver/IDriver.h"

namespace qov::driver {

void DriverDeleter::operator()(IDriver* driver) const noexcept {
    delete driver;
}

} // namespace qov::driver
