#pragma once

#include <QString>

namespace qov::log::platform {

/// What the platform tells about the device; empty where it tells nothing.
struct DeviceIdentity {
    QString manufacturer;
    QString model;
    QString serial;
};

/// Implemented once per platform.
DeviceIdentity deviceIdentity();

} // namespace qov::log::platform
