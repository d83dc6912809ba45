#pragma once

// What a packet from a scanner asks of the application, decided from its header alone, and
// the texts of the readings its payload carries. Pure functions over the received bytes,
// shared by the scanner device and the fuzzer.

#include "core/comm/BleFramer.h"
#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/CommEnums.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qov::bluetooth {

enum class ProbeAction {
    none, ///< a request or response item the application does not take
    // Requests, answered with the application's data.
    sendPublicKey,
    sendTime,
    sendUserId,
    sendCertificate,
    sendNetwork,
    sendApSettings,
    sendPublicKeyHash,
    sendWifiTestInfo,
    sendSettings,
    // Responses.
    takeAesKey,
    takeNetwork,
    batteryReading,
    voltageReading,
    sshPassword,
    lastSsid,
    log,
    deviceInfo,
    countryCode,
    settingValue,
    // Notices.
    booted,
    shuttingDown,
    authFailed,
    scannerError,
    version,
    lowBattery,
    tooHot,
    unknownCommand,
};

struct ProbePacketEvent {
    ProbeAction action = ProbeAction::none;
    /// What authFailed (for the values that name one) and scannerError report.
    std::optional<HandshakeError> error;
};

/// The event of a received header: its command, item and value.
ProbePacketEvent probePacketEvent(const comm::BleHeader& header);

/// "Battery Data: <label>: <reading><unit>"; nothing for an item outside the battery readings.
/// A reading is exactly two bytes, low first, signed; any other length reads 0.
std::optional<QString> batteryReadingText(comm::BleInfo item, const std::uint8_t* payload,
                                          std::uint16_t length);
/// "Voltage Data: <label>: <volts>V"; nothing for an item outside the supply rails.
std::optional<QString> voltageReadingText(comm::BleInfo item, const std::uint8_t* payload,
                                          std::uint16_t length);

} // namespace qov::bluetooth
