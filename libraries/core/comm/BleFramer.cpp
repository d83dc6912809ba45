#include "core/comm/BleFramer.h"

#include <algorithm>
#include <cstring>

namespace qov::comm {

BleFramer::BleFramer()
    : tx_(new std::uint8_t[blePayloadCapacity]()), rx_(new Octet[blePayloadCapacity]()) {}

BleFramer::~BleFramer() = default;

bool BleFramer::pushHeader(std::uint8_t byte) noexcept {
    switch (position) {
    case 0:
        rx.header = byte;
        rx.length = 0;
        if (byte == bleHeaderByte) {
            position = 1;
        }
        return false;
    case 1:
        rx.cmd = byte;
        break;
    case 2:
        rx.info = byte;
        break;
    case 3:
        rx.value = byte;
        break;
    case 4:
        rx.length = byte;
        break;
    default:
        rx.length = static_cast<std::uint16_t>(rx.length | (byte << 8));
        position = 0;
        announced_ = rx.length;
        if (rx.length == 0) {
            return true;
        }
        inHeader = false;
        return false;
    }
    ++position;
    return false;
}

bool BleFramer::pushBytes(const std::uint8_t* bytes, std::uint16_t count) noexcept {
    bool completed = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        completed = push(bytes[i]) || completed;
    }
    return completed;
}

std::uint16_t BleFramer::build(BleCmd cmd, BleInfo info, std::uint8_t value,
                               const std::uint8_t* payload, std::size_t length) noexcept {
    if (length > blePayloadCapacity) {
        return 0;
    }
    tx.header = bleHeaderByte;
    tx.cmd = static_cast<std::uint8_t>(cmd);
    tx.info = static_cast<std::uint8_t>(info);
    tx.value = value;
    tx.length = static_cast<std::uint16_t>(length);
    if (length != 0) {
        std::memcpy(tx_.get(), payload, length);
    }
    return static_cast<std::uint16_t>(length + bleHeaderSize);
}

std::uint16_t BleFramer::rxLength() const noexcept {
    return std::min(announced_, blePayloadCapacity);
}

void BleFramer::resetReceive() noexcept {
    rx = BleHeader{};
    announced_ = 0;
    position = 0;
    inHeader = true;
}

} // namespace qov::comm
