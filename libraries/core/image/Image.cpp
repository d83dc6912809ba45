/*
 * Builds images from shared parts and answers for them through those parts: the tag gives stream
 * id and time, the stream id picks the description out of the info map, and the block gives the
 * bytes. Size, data, stream id and time fall back to 0 or null when their part is absent, whereas
 * asking for the description without a map throws.
 */
#include "core/image/Image.h"

#include "core/image/FrameTag.h"

#include <stdexcept>
#include <utility>

namespace qov {

namespace {

std::shared_ptr<const FrameTag> tagOf(std::uint32_t streamKey, std::uint64_t time) {
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = streamKey;
    tag->timestamp = time;
    return tag;
}

bool sameTag(const std::shared_ptr<const FrameTag>& a, const std::shared_ptr<const FrameTag>& b) {
    // Two absent tags are equal, one absent tag is a difference; past this test both pointers can
    // be dereferenced.
    if (!a || !b) {
        return !a && !b;
    }
    return a == b || *a == *b;
}

} // namespace

// The reference points into the map, so the caller must keep the map alive while using it.
const ImageInfo& infoOf(const std::shared_ptr<const InfoMap>& map, std::uint32_t streamKey) {
    if (!map) {
        throw std::out_of_range("Image without stream descriptions");
    }
    return map->at(streamKey);
}

Image::Image(std::shared_ptr<const DataBlock> block, std::shared_ptr<const FrameTag> tag,
             std::uint32_t hardwareId, std::shared_ptr<const InfoMap> infoMap)
    : block_(std::move(block)), tag_(std::move(tag)), hardwareId_(hardwareId),
      infoMap_(std::move(infoMap)) {}

Image::Image(std::shared_ptr<const DataBlock> block, std::uint32_t streamKey,
             std::uint32_t hardwareId, std::uint64_t time, std::shared_ptr<const InfoMap> infoMap)
    : Image(std::move(block), tagOf(streamKey, time), hardwareId, std::move(infoMap)) {}

const ImageInfo& Image::info() const {
    return infoOf(infoMap_, streamId());
}

std::size_t Image::size() const noexcept {
    return block_ ? block_->size() : 0;
}

const std::uint8_t* Image::data() const noexcept {
    return block_ ? block_->data() : nullptr;
}

std::uint32_t Image::streamId() const noexcept {
    return tag_ ? tag_->streamId : 0;
}

std::uint64_t Image::time() const noexcept {
    return tag_ ? tag_->timestamp : 0;
}

// The descriptions are reached only when ids and tags agree, and info() then throws if an image
// has no map. The bytes of the blocks are not compared.
bool operator==(const Image& a, const Image& b) {
    return a.hardwareId() == b.hardwareId() && sameTag(a.tag(), b.tag()) && a.info() == b.info();
}

bool operator!=(const Image& a, const Image& b) {
    return !(a == b);
}

ImageMatch toMatch(const Image& image) noexcept {
    return {image.hardwareId(), image.time()};
}

std::vector<ImageMatch> toMatches(const std::shared_ptr<const std::vector<Image>>& images) {
    std::vector<ImageMatch> matches;
    if (images) {
        matches.reserve(images->size());
        for (const Image& image : *images) {
            matches.push_back(toMatch(image));
        }
    }
    return matches;
}

// The stream id plays no part, so images of two streams with the same hardware id and time both
// match.
bool isMatch(const ImageMatch& match, const Image& image) noexcept {
    return toMatch(image) == match;
}

} // namespace qov
