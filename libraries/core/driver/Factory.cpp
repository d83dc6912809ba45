#include "core/driver/Factory.h"

#include "core/driver/Null.h"

namespace qov::driver {

DriverPtr createNull() {
    return DriverPtr(new Null());
}

} // namespace qov::driver
