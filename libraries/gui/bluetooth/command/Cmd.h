#pragma once

// Turning a command, an item and a payload into a BLE packet and handing its bytes to a
// writer.

#include "core/comm/BleFramer.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qov::bluetooth {

/// Takes the complete bytes of one packet; true when they were accepted for sending.
using PacketWriter = std::function<bool(const QByteArray&)>;

/// Builds the packet in the framer (no payload and value 0 for an empty payload, the
/// byte as value for one byte, the bytes as payload otherwise) and writes it. False,
/// logged, when the payload is too large to build or the writer refuses.
bool sendCommand(comm::BleFramer& framer, PacketWriter writer, comm::BleCmd cmd, comm::BleInfo info,
                 const std::vector<std::uint8_t>& payload);
/// The same with the bytes of a text; a failure is logged twice (never with the text).
bool sendCommand(comm::BleFramer& framer, PacketWriter writer, comm::BleCmd cmd, comm::BleInfo info,
                 const std::string& payload);

/// Hands the framer's built packet, as one byte array, to the writer (which must not be
/// empty).
bool writePacket(const comm::BleFramer& framer, PacketWriter writer);

/// The name of a command or item for logs, "?" when the value has none.
std::string logName(comm::BleCmd cmd);
std::string logName(comm::BleInfo info);

} // namespace qov::bluetooth
