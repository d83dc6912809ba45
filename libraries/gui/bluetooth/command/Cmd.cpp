/*
 * Turns a command into packet bytes and passes them to a writer. The text overload converts to
 * bytes and calls the byte overload, which builds in the framer and then lets writePacket
 * serialise what was built. The framer keeps the packet afterwards, so writePacket can send it
 * again until the next build.
 */
#include "gui/bluetooth/command/Cmd.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"

#include <utility>

namespace qov::bluetooth {

namespace {

// The value may come straight from a received byte, so it need not match an enumerator.
template <class E>
std::string nameOrQuestionMark(E value) {
    const auto name = enums::tryToString(value);
    return name ? std::string(*name) : std::string("?");
}

} // namespace

std::string logName(comm::BleCmd cmd) {
    return nameOrQuestionMark(cmd);
}

std::string logName(comm::BleInfo info) {
    return nameOrQuestionMark(info);
}

bool sendCommand(comm::BleFramer& framer, PacketWriter writer, comm::BleCmd cmd, comm::BleInfo info,
                 const std::vector<std::uint8_t>& payload) {
    const std::size_t size = payload.size();
    std::uint16_t built = 0;
    if (size == 0) {
        built = framer.build(cmd, info, 0, nullptr, 0);
    } else if (size == 1) {
        // A single byte travels in the header's value field: {5} becomes value 5 without payload,
        // while {1, 0} becomes value 0 with a two-byte payload.
        built = framer.build(cmd, info, payload.front(), nullptr, 0);
    } else {
        built = framer.build(cmd, info, 0, payload.data(), size);
    }
    if (built == 0) {
        QOV_LOG(error) << "Failed to build non-empty packet for command: " << logName(cmd) << ", "
                       << logName(info) << " with payload of size: " << size;
        return false;
    }
    if (writePacket(framer, std::move(writer))) {
        return true;
    }
    QOV_LOG(error) << "Failed to write command, " << logName(cmd) << ", " << logName(info)
                   << " with payload of size: " << size;
    return false;
}

bool sendCommand(comm::BleFramer& framer, PacketWriter writer, comm::BleCmd cmd, comm::BleInfo info,
                 const std::string& payload) {
    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    const bool sent = sendCommand(framer, std::move(writer), cmd, info, bytes);
    if (!sent) {
        // Texts sent so can hold network passwords: the size stands in for the text.
        QOV_LOG(error) << "failed to send command: " << logName(cmd) << ", " << logName(info)
                       << " with payload of size: " << payload.size();
    }
    return sent;
}

bool writePacket(const comm::BleFramer& framer, PacketWriter writer) {
    const comm::BleHeader& tx = framer.tx;
    QByteArray bytes;
    bytes.reserve(tx.length + comm::bleHeaderSize);
    // The length goes low byte first: 300, which is 0x012C, is written as 0x2C, 0x01.
    for (const std::uint8_t b : {tx.header, tx.cmd, tx.info, tx.value,
                                 std::uint8_t(tx.length & 0xFF), std::uint8_t(tx.length >> 8)}) {
        bytes.append(char(b));
    }
    // The payload is copied, so the bytes given to the writer do not depend on the framer's
    // buffer.
    bytes.append(reinterpret_cast<const char*>(framer.txPayload()), tx.length);
    return writer(bytes);
}

} // namespace qov::bluetooth
