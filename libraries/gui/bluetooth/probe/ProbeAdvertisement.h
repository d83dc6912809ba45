#pragma once

// The status a scanner advertises in its manufacturer-specific data.

#include <QBluetoothDeviceInfo>

#include <cstdint>
#include <optional>

namespace qov::bluetooth {

/// The Bluetooth company identifier under which scanners advertise their status.
/// Provisional: the owner has not supplied the value yet; 0xFFFF is the identifier kept
/// for tests and internal use.
inline constexpr quint16 scannerCompanyId = 0xFFFF;

struct ProbeAdvertisement {
    /// Charge in percent, at most 100.
    std::uint8_t battery = 0;
    /// Temperature level in percent, at most 100.
    std::uint8_t temperatureLevel = 0;
    /// Byte 2, bits 0 to 2, at most 2.
    std::int32_t statusLow = 0;
    /// Byte 2, bits 3 and 4.
    std::int32_t statusMid = 0;
    /// Byte 2, bits 6 and 7.
    std::int32_t statusHigh = 0;
    /// Byte 2, bit 5.
    bool statusFlag = false;
    /// Bytes 4 to 7, high byte first, when byte 3 is 4.
    std::uint32_t statusWord = 0;

    bool operator==(const ProbeAdvertisement& o) const {
        return battery == o.battery && temperatureLevel == o.temperatureLevel &&
               statusLow == o.statusLow && statusMid == o.statusMid && statusHigh == o.statusHigh &&
               statusFlag == o.statusFlag && statusWord == o.statusWord;
    }
    bool operator!=(const ProbeAdvertisement& o) const { return !(*this == o); }
};

/// Decodes the data under the scanner company identifier, or else under the last listed
/// identifier (its two bytes, low first, put in front); nothing with fewer than 3 bytes.
std::optional<ProbeAdvertisement> parseProbeAdvertisement(const QBluetoothDeviceInfo& info);

} // namespace qov::bluetooth
