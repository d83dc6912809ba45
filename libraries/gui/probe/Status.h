#pragma once

// A snapshot of a scanner as its configure procedure sees it over Bluetooth.

#include "gui/bluetooth/services/DisInfo.h"

#include <QMetaType>

#include <cstdint>

namespace qov::probe {

struct Status {
    /// The Device Information texts; an empty serial is the advertised one.
    bluetooth::DisInfo info;
    /// Bits 3 and 4 of the advertised state byte.
    std::uint32_t listenPolicy = 0;
    /// Bits 0 to 2 of the advertised state byte.
    std::uint32_t availability = 0;
    std::uint8_t batteryPercent = 0;
    /// Bits 6 and 7 of the advertised state byte are not both zero.
    bool batteryCharging = false;
    std::int16_t temperatureDegree = -1;
    std::int16_t temperaturePercent = -1;
    /// 127 when there is no reading.
    std::int16_t rssi = 0;
    bool bleConnected = false;
};

} // namespace qov::probe

Q_DECLARE_METATYPE(qov::probe::Status)
