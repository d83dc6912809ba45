#include "core/driver/Wrapper.h"

#include "core/image/FrameTag.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qov::driver {

namespace {

/// Bytes of an uncompressed frame of that size; none when the product does not fit.
bool rawBytes(const Size& size, std::uint64_t& bytes) {
    const std::uint64_t area = std::uint64_t{size.samplesPerLine} * size.numberOfLines;
    if (size.sampleSize != 0 &&
        area > std::numeric_limits<std::uint64_t>::max() / size.sampleSize) {
        return false;
    }
    bytes = area * size.sampleSize;
    return true;
}

/// Whether a frame is whole and agrees with the description of its stream.
bool fits(const StreamedImage& frame, const ImageInfo& info, Wrapper::FrameSize frameSize) {
    if (info.type == DataType::pwSpectrum &&
        (!info.spectral || info.spectral->mode == sequence::DuplexMode::bimage)) {
        return false;
    }
    const std::uint8_t* data = frame.data ? frame.data->data() : nullptr;
    const std::size_t size = frame.data ? frame.data->size() : 0;
    if (frame.received != size) {
        return false;
    }
    if (info.compression != CompressionType::none) {
        return frameSize && frameSize(data, size) == info.size;
    }
    std::uint64_t expected = 0;
    return rawBytes(info.size, expected) && expected == size;
}

} // namespace

Wrapper::Wrapper(DriverPtr driver, FrameSize frameSize)
    : driver_(std::move(driver)), frameSize_(frameSize) {
    if (!driver_) {
        throw std::invalid_argument("The driver wrapper needs a driver");
    }
    infoConnection_ = driver_->imageInfoSignal().connect(
        [this](const std::shared_ptr<const StreamList>& list) { onStreamList(list); },
        boost::signals2::at_back);
}

Wrapper::~Wrapper() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        infoMap_.reset();
        imageConnection_.disconnect();
    }
    infoConnection_.disconnect();
    driver_.reset();
}

void Wrapper::onStreamList(const std::shared_ptr<const StreamList>& list) {
    streamListSignal_(list);
    InfoMap map;
    if (list) {
        for (const StreamInfo& stream : list->streams) {
            map[stream.streamId] = stream.outputInfo;
        }
    }
    newImageInfo(std::make_shared<const InfoMap>(std::move(map)));
}

void Wrapper::newImageInfo(const std::shared_ptr<const InfoMap>& given) {
    // A copy: a subscriber may drop the caller's pointer while the map is emitted.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const std::shared_ptr<const InfoMap> map = given;
    if (!map) {
        const std::lock_guard<std::mutex> lock(mutex_);
        imageConnection_.disconnect();
        infoMap_.reset();
        return;
    }
    listen(map);
    // Announced only once its frames are heard: a frame sent on seeing the map is not lost.
    infoMapSignal_(map);
}

void Wrapper::listen(const std::shared_ptr<const InfoMap>& map) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (infoMap_ && (map == infoMap_ || *map == *infoMap_)) {
        return;
    }
    infoMap_ = map;
    // Each handler keeps the map it checks against, so an image always carries the map
    // that it was tested with, even while a newer handler replaces this one.
    auto handler = [this, map, frameSize = frameSize_](const StreamedImage& frame) {
        const std::uint32_t key = frame.tag ? frame.tag->streamId : 0;
        const auto found = map->find(key);
        if (found == map->end() || !fits(frame, found->second, frameSize)) {
            return;
        }
        imageSignal_(std::make_shared<const Image>(frame.data, frame.tag, frame.frameId, map));
    };
    imageConnection_ = driver_->streamedImageSignal().connect(handler, boost::signals2::at_back);
}

} // namespace qov::driver
