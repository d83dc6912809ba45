#pragma once

// A stored image whose bytes are produced only when it is shown or exported.

#include "core/image/Image.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qov {

class LoadedImage {
public:
    /// Produces the bytes from (stream description, hardware id, time stamp).
    using Loader = std::function<std::shared_ptr<const DataBlock>(
        const ImageInfo& info, std::uint32_t hardwareId, std::uint64_t time)>;

    LoadedImage(std::uint64_t size, std::shared_ptr<const FrameTag> tag, std::uint32_t hardwareId,
                std::shared_ptr<const InfoMap> infoMap, Loader loader);

    /// Bytes of the stored (encoded) image.
    std::uint64_t size() const noexcept { return size_; }
    const std::shared_ptr<const FrameTag>& tag() const noexcept { return tag_; }
    std::uint32_t hardwareId() const noexcept { return hardwareId_; }
    const std::shared_ptr<const InfoMap>& infoMap() const noexcept { return infoMap_; }

    /// std::out_of_range when the map lacks the image's stream.
    const ImageInfo& info() const;
    std::uint32_t streamId() const noexcept;
    std::uint64_t time() const noexcept;

    /// Runs the loader; std::out_of_range when the map lacks the image's stream.
    Image load() const;
    Image toImage() const { return load(); }
    Image image() const { return load(); }

private:
    std::uint64_t size_ = 0;
    std::shared_ptr<const FrameTag> tag_;
    std::uint32_t hardwareId_ = 0;
    std::shared_ptr<const InfoMap> infoMap_;
    Loader loader_;
};

} // namespace qov
