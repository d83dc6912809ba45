#pragma once

// The frames a benchmark streams: each cut into records and packed into datagrams once, as
// the loopback peer does, then sent again and again with a new frame id and time stamp
// written over the old ones in place, so that sending costs what a scanner's send costs.

#include "core/wire/StreamList.h"
#include "tools/peer/UdpSender.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::livebench {

/// What one case streams: B frames of that size, with a colour frame of the same size
/// beside each when `colour`.
struct Shape {
    std::uint32_t samples = 640;
    std::uint32_t lines = 128;
    bool colour = false;
};

/// The description the scanner answers for the shape: B (and colour) streams 0 (and 1).
StreamList streamList(const Shape& shape);

/// One stream's frame on the wire.
class WireFrame {
public:
    WireFrame(std::uint32_t streamId, peer::Bytes data);

    /// Writes the id into every record and the time into the tag.
    void stamp(std::uint32_t frameId, std::uint64_t time);
    const std::vector<peer::Bytes>& datagrams() const { return datagrams_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t dataSize() const { return dataSize_; }

private:
    std::vector<peer::Bytes> datagrams_;
    /// (datagram, offset) of every record header.
    std::vector<std::pair<std::size_t, std::size_t>> headers_;
    std::size_t timeOffset_ = 0;
    std::size_t bytes_ = 0;
    std::size_t dataSize_ = 0;
};

/// Sends the frame's first `count` datagrams at no more than a link's pace: back to back
/// in bursts of 1 MiB, each burst leaving no earlier than 1 GB/s allows. Loopback alone
/// would push a 64 MiB frame out at several GB/s, faster than any scanner's link, and
/// overflow even a bare socket's buffer; a frame of up to 1 MiB goes out at once.
void sendPaced(peer::UdpSender& sender, std::uint16_t port, const WireFrame& frame,
               std::size_t count);

/// The frames of one instant: the B frame and, with colour, the colour frame.
using Instant = std::vector<WireFrame>;

/// `count` distinct instants of the shape (the sample pattern of the peer, moved along).
std::vector<Instant> makeInstants(const Shape& shape, std::size_t count);

} // namespace qov::livebench
