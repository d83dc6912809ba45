#pragma once

// One image as the rest of the system consumes it: the frame's bytes, its tag, the
// scanner's identifier of the frame and the stream descriptions current when it arrived.
// Copying shares the three pointees.

#include "core/image/DataBlock.h"
#include "core/image/InfoMap.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace qov {

struct FrameTag;

class Image {
public:
    Image(std::shared_ptr<const DataBlock> block, std::shared_ptr<const FrameTag> tag,
          std::uint32_t hardwareId, std::shared_ptr<const InfoMap> infoMap)
        : block_(std::move(block)), tag_(std::move(tag)), hardwareId_(hardwareId),
          infoMap_(std::move(infoMap)) {}

    const std::shared_ptr<const DataBlock>& block() const noexcept { return block_; }
    const std::shared_ptr<const FrameTag>& tag() const noexcept { return tag_; }
    /// The frame id of the stream records that the frame arrived in.
    std::uint32_t hardwareId() const noexcept { return hardwareId_; }
    const std::shared_ptr<const InfoMap>& infoMap() const noexcept { return infoMap_; }

private:
    std::shared_ptr<const DataBlock> block_;
    std::shared_ptr<const FrameTag> tag_;
    std::uint32_t hardwareId_ = 0;
    std::shared_ptr<const InfoMap> infoMap_;
};

} // namespace qov
