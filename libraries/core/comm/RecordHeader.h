#pragma once

// The 24-byte header in front of every record of the image stream. Every field is an
// unsigned 32-bit value in little-endian order.

#include <cstdint>

namespace qov::comm {

struct RecordHeader {
    std::uint32_t magic = 0;
    /// Bytes of frame tag after the header; not 0 only in the record that starts a frame.
    std::uint32_t tagLength = 0;
    std::uint32_t frameId = 0;
    /// Bytes of the whole frame.
    std::uint32_t frameSize = 0;
    /// Where this record's data goes inside the frame.
    std::uint32_t offset = 0;
    /// Bytes of frame data after the tag.
    std::uint32_t dataLength = 0;
};

static_assert(sizeof(RecordHeader) == 24, "the record header is read straight from a datagram");

} // namespace qov::comm
