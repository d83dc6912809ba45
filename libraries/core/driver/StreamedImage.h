#pragma once

// One frame of the image stream, reassembled and checked, as a driver emits it.

#include "core/image/DataBlock.h"

#include <cstdint>
#include <memory>

namespace qov {
struct FrameTag;
} // namespace qov

namespace qov::driver {

struct StreamedImage {
    std::uint32_t frameId = 0;
    /// Null when the frame came without a tag.
    std::shared_ptr<const FrameTag> tag;
    /// Bytes received for the frame; equal to the block's size once the frame is whole.
    std::uint64_t received = 0;
    /// Null when the frame has no bytes.
    std::shared_ptr<DataBlock> data;
    /// Steady-clock nanoseconds of the datagram that carried the tag.
    std::uint64_t time = 0;
};

} // namespace qov::driver
