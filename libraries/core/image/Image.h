#pragma once

// One image as the rest of the system consumes it: the frame's bytes, its tag, the
// scanner's identifier of the frame and the stream descriptions current when it arrived.
// Copying shares the three pointees.

#include "core/image/DataBlock.h"
#include "core/image/ImageMatch.h"
#include "core/image/InfoMap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qov {

struct FrameTag;

class Image {
public:
    Image(std::shared_ptr<const DataBlock> block, std::shared_ptr<const FrameTag> tag,
          std::uint32_t hardwareId, std::shared_ptr<const InfoMap> infoMap);
    /// With a tag that carries only the stream key and the time (generated frames).
    Image(std::shared_ptr<const DataBlock> block, std::uint32_t streamKey, std::uint32_t hardwareId,
          std::uint64_t time, std::shared_ptr<const InfoMap> infoMap);

    const std::shared_ptr<const DataBlock>& block() const noexcept { return block_; }
    const std::shared_ptr<const FrameTag>& tag() const noexcept { return tag_; }
    /// The frame id of the stream records that the frame arrived in.
    std::uint32_t hardwareId() const noexcept { return hardwareId_; }
    const std::shared_ptr<const InfoMap>& infoMap() const noexcept { return infoMap_; }

    /// The description of the image's stream; std::out_of_range when the map lacks it.
    const ImageInfo& info() const;
    /// 0 and null without a block.
    std::size_t size() const noexcept;
    const std::uint8_t* data() const noexcept;
    /// 0 without a tag.
    std::uint32_t streamId() const noexcept;
    /// Nanoseconds; 0 without a tag.
    std::uint64_t time() const noexcept;

private:
    std::shared_ptr<const DataBlock> block_;
    std::shared_ptr<const FrameTag> tag_;
    std::uint32_t hardwareId_ = 0;
    std::shared_ptr<const InfoMap> infoMap_;
};

/// Same hardware id, tag and description of the image's stream; the bytes are not
/// compared. std::out_of_range when either map lacks its image's stream.
bool operator==(const Image& a, const Image& b);
bool operator!=(const Image& a, const Image& b);

ImageMatch toMatch(const Image& image) noexcept;
/// In order; empty for null.
std::vector<ImageMatch> toMatches(const std::shared_ptr<const std::vector<Image>>& images);
/// Whether the match names this image.
bool isMatch(const ImageMatch& match, const Image& image) noexcept;

/// The description of a stream in a map that may be missing; std::out_of_range either way.
const ImageInfo& infoOf(const std::shared_ptr<const InfoMap>& map, std::uint32_t streamKey);

} // namespace qov
