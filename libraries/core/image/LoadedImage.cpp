/*
 * Keeps an image's tag, hardware id and stream map while its bytes stay with a loader. Loading
 * looks up the stream description first, so a stream the map lacks throws before the loader runs.
 */
#include "core/image/LoadedImage.h"

#include "core/image/FrameTag.h"

#include <utility>

namespace qov {

LoadedImage::LoadedImage(std::uint64_t size, std::shared_ptr<const FrameTag> tag,
                         std::uint32_t hardwareId, std::shared_ptr<const InfoMap> infoMap,
                         Loader loader)
    : size_(size), tag_(std::move(tag)), hardwareId_(hardwareId), infoMap_(std::move(infoMap)),
      loader_(std::move(loader)) {}

const ImageInfo& LoadedImage::info() const {
    return infoOf(infoMap_, streamId());
}

std::uint32_t LoadedImage::streamId() const noexcept {
    return tag_ ? tag_->streamId : 0;
}

std::uint64_t LoadedImage::time() const noexcept {
    return tag_ ? tag_->timestamp : 0;
}

Image LoadedImage::load() const {
    const ImageInfo& description = info();
    // An empty loader is not an error: the image still carries its tag and map, around a null
    // block.
    std::shared_ptr<const DataBlock> block =
        loader_ ? loader_(description, hardwareId_, time()) : nullptr;
    return Image(std::move(block), tag_, hardwareId_, infoMap_);
}

} // namespace qov
