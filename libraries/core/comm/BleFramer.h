#pragma once

// The Bluetooth LE packet: 0x2D, command, item, a one-byte value, a 16-bit length (low
// byte first) and that many payload bytes. The framer rebuilds received packets one byte
// at a time and holds the last packet built for sending.

#include "core/enums/types/CommEnums.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qov::comm {

/// The first byte of every packet ('-').
inline constexpr std::uint8_t bleHeaderByte = 0x2D;
/// Bytes before the payload.
inline constexpr std::uint16_t bleHeaderSize = 6;
/// Payload bytes a framer keeps, in each direction.
inline constexpr std::uint16_t blePayloadCapacity = 2048;

/// The header as a record, fields in wire order; `length` in the machine's order.
struct BleHeader {
    std::uint8_t header = 0;
    std::uint8_t cmd = 0;
    std::uint8_t info = 0;
    std::uint8_t value = 0;
    std::uint16_t length = 0;
};

class BleFramer {
public:
    BleFramer()
        : tx_(new std::uint8_t[blePayloadCapacity]()), rx_(new Octet[blePayloadCapacity]()) {}
    ~BleFramer() = default;
    BleFramer(const BleFramer&) = delete;
    BleFramer& operator=(const BleFramer&) = delete;

    /// Feeds one received byte; true exactly when it completes a packet, which stays
    /// readable (rx, rxPayload, rxLength()) until the next byte is pushed.
    bool push(std::uint8_t byte) noexcept {
        if (inHeader) {
            return pushHeader(byte);
        }
        // Inline, header bytes included: a loop of pushes then keeps the state in
        // registers.
        if (position < blePayloadCapacity) {
            rx_[position] = Octet(byte);
        }
        if (++position != announced_) {
            return false;
        }
        position = 0;
        inHeader = true;
        return true;
    }
    /// Pushes `count` bytes in order; true when at least one of them completed a packet.
    bool pushBytes(const std::uint8_t* bytes, std::uint16_t count) noexcept;

    /// Builds a packet in tx and txPayload and returns its total size. A payload over
    /// the 2048 bytes the buffer holds is refused: nothing is copied and 0 is returned.
    std::uint16_t build(BleCmd cmd, BleInfo info, std::uint8_t value, const std::uint8_t* payload,
                        std::size_t length) noexcept;

    /// Payload bytes of the last received packet held in rxPayload (at most 2048).
    std::uint16_t rxLength() const noexcept;
    /// The last received packet announced more payload than rxPayload holds.
    bool truncated() const noexcept { return announced_ > blePayloadCapacity; }

    /// Back to header mode, the packet under way dropped.
    void resetReceive() noexcept;

    /// Header of the packet being received or last received.
    BleHeader rx;
    /// Index of the next expected byte within the header or the payload.
    std::uint16_t position = 0;
    bool inHeader = true;
    /// Header of the packet last built.
    BleHeader tx;

    std::uint8_t* txPayload() noexcept { return tx_.get(); }
    const std::uint8_t* txPayload() const noexcept { return tx_.get(); }
    const std::uint8_t* rxPayload() const noexcept {
        return reinterpret_cast<const std::uint8_t*>(rx_.get());
    }

private:
    /// A byte that, unlike a character type, cannot alias the framer's own fields, so
    /// storing one keeps position and length in registers.
    enum class Octet : std::uint8_t {};

    bool pushHeader(std::uint8_t byte) noexcept;

    std::unique_ptr<std::uint8_t[]> tx_;
    std::unique_ptr<Octet[]> rx_;
    std::uint16_t announced_ = 0;
};

inline bool BleFramer::pushHeader(std::uint8_t byte) noexcept {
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

} // namespace qov::comm
