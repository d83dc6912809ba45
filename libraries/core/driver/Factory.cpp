/*
 * Creates the null and socket drivers, each owned by a DriverPtr from the start.
 */
#include "core/driver/Factory.h"

#include "core/driver/Null.h"

namespace qov::driver {

DriverPtr createNull() {
    return DriverPtr(new Null());
}

DriverPtr createSocket(ThreadHook threadHook, SocketHook socketHook) {
    return DriverPtr(new Socket(threadHook, socketHook));
}

} // namespace qov::driver
