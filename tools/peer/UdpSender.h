#pragma once

// The image-stream side of the stand-in scanner: cuts frames into records (24-byte header,
// the frame tag on a frame's first record, then data), packs records back to back into
// datagrams and sends them from a loopback address. The knobs below reorder, drop, repeat,
// interleave or spoil records before they are packed.

#include "core/comm/RecordHeader.h"
#include "core/image/FrameTag.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qov::peer {

using Bytes = std::vector<std::uint8_t>;

/// The largest UDP payload over IPv4.
inline constexpr std::size_t maxDatagram = 65507;

struct OutgoingFrame {
    std::uint32_t frameId = 0;
    std::uint32_t streamId = 0;
    Bytes data;
    /// Data bytes per record.
    std::size_t piece = 1400;
    /// Put a checksum in the tag that the data does not have.
    bool badChecksum = false;
};

/// A record as on the wire.
Bytes record(const comm::RecordHeader& header, const Bytes& tag, const std::uint8_t* data,
             std::size_t size);
/// The records of one frame, in order; the first carries the tag with the data's XXH32.
std::vector<Bytes> frameRecords(const OutgoingFrame& frame, FrameTag tag = FrameTag());
/// Records packed back to back into datagrams of at most `limit` bytes (one record per
/// datagram when `limit` is 0).
std::vector<Bytes> pack(const std::vector<Bytes>& records, std::size_t limit = maxDatagram);

// Knobs on record lists.
std::vector<Bytes> reversed(std::vector<Bytes> records);
std::vector<Bytes> without(std::vector<Bytes> records, std::size_t index);
std::vector<Bytes> repeated(std::vector<Bytes> records, std::size_t index);
/// Every n-th record (the n-th, the 2n-th, ...) a second time, after the record that follows
/// it, as a network that duplicates datagrams delivers it; unchanged for n = 0.
std::vector<Bytes> repeatedEvery(const std::vector<Bytes>& records, std::size_t n);
/// a0 b0 a1 b1 ...
std::vector<Bytes> interleaved(const std::vector<Bytes>& a, const std::vector<Bytes>& b);
/// The record with another magic.
Bytes withBadMagic(Bytes record);
/// The record announcing tag and data lengths near 2^32 (it carries what it carried).
Bytes withHugeLengths(Bytes record);

/// Sends datagrams to a loopback or multicast address from `source` (127.0.0.1,
/// 127.0.0.2, ::1).
class UdpSender {
public:
    explicit UdpSender(const std::string& source = "127.0.0.1", int multicastTtl = -1);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    void send(const std::string& host, std::uint16_t port, const std::vector<Bytes>& datagrams);

private:
    int descriptor = -1;
    bool ipv6 = false;
};

} // namespace qov::peer
