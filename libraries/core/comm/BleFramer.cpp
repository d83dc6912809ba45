/*
 * Feeds received chunks through push, builds packets for sending and resets reception. Sending and
 * receiving use separate headers and buffers, so building a packet leaves one under way untouched.
 */
#include "core/comm/BleFramer.h"

#include <algorithm>
#include <cstring>

namespace qov::comm {

bool BleFramer::pushBytes(const std::uint8_t* bytes, std::uint16_t count) noexcept {
    bool completed = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // push stands first so that || cannot skip it; otherwise the bytes after a completed
        // packet would be lost.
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
    // An empty payload may come as a null pointer, which memcpy must not be given.
    if (length != 0) {
        std::memcpy(tx_.get(), payload, length);
    }
    return static_cast<std::uint16_t>(length + bleHeaderSize);
}

std::uint16_t BleFramer::rxLength() const noexcept {
    // An announced length of 3000 yields 2048, the part that was stored.
    return std::min(announced_, blePayloadCapacity);
}

void BleFramer::resetReceive() noexcept {
    rx = BleHeader{};
    announced_ = 0;
    position = 0;
    inHeader = true;
}

} // namespace qov::comm
