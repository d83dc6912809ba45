/*
 * Builds synthetic streams in memory so that tests need no recorded data. A stream description
 * goes through mapOf into an InfoMap, spectralFrames makes timed frames from that map, and
 * loadedSet wraps them in the form a replay holds. The stream number given to mapOf and
 * spectralFrames must agree; both default to 5.
 */
#pragma once

// Stream descriptions and frames for the capture renderer's tests.

#include "core/image/Image.h"
#include "core/image/LoadedImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::test {

// lrp is the line period in microseconds, so the defaults give 16 lines of 1 ms, or 16 ms per
// frame.
inline ImageInfo pwInfo(std::uint32_t samples = 64, std::uint32_t lines = 16,
                        std::uint32_t lrp = 1000) {
    ImageInfo info;
    info.size = {samples, lines, 1};
    info.type = DataType::pwSpectrum;
    info.compression = CompressionType::none;
    info.samplingRate = 40.0;
    info.vsound = 1540.0;
    info.spectral = SpectralInfo{};
    info.spectral->prp = 200;
    info.spectral->lrp = lrp;
    info.pwDoppler = PWDopplerInfo{};
    info.pwDoppler->txFrequency = 5.0;
    return info;
}

// The spectral part stays unset, which makes spectralFrames use defaultLineMicros.
inline ImageInfo mInfo(std::uint32_t samples = 512) {
    ImageInfo info;
    info.size = {samples, 16, 1};
    info.type = DataType::mPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 40.0;
    info.vsound = 1540.0;
    return info;
}

inline std::shared_ptr<const InfoMap> mapOf(const ImageInfo& info, std::uint32_t stream = 5) {
    return InfoMap::make({{stream, info}});
}

/// The line period of `spectralFrames` for a stream without a spectral part (an M stream).
inline constexpr std::uint32_t defaultLineMicros = 1000;

/// Consecutive spectral frames of one stream, every sample of frame k set to `value(k)`,
/// a frame's lines apart in time (the stream's line period, else `defaultLineMicros`).
inline std::vector<Image> spectralFrames(const std::shared_ptr<const InfoMap>& map,
                                         std::uint32_t firstId, int count,
                                         std::uint8_t (*value)(int) = nullptr,
                                         std::uint32_t stream = 5) {
    const ImageInfo& info = map->at(stream);
    const std::uint32_t lrp = info.spectral ? info.spectral->lrp : defaultLineMicros;
    // The frame length in nanoseconds. Multiplying in 64 bits matters: with 16 lines, 32 bits
    // would wrap once the line period passed 268435 µs.
    const std::uint64_t period = std::uint64_t{lrp} * 1000 * info.size.numberOfLines;
    std::vector<Image> frames;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t id = firstId + static_cast<std::uint32_t>(k);
        // The callback gets the id and not the loop index, so with firstId 1 the first frame is
        // filled with value(1). The default grey lies between 100 and 199: ids 1 to 8 give 101 to
        // 108.
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(info.size.samplesPerLine) * info.size.numberOfLines,
            value ? value(static_cast<int>(id)) : static_cast<std::uint8_t>(100 + id % 100));
        // Time follows from the id, so each frame starts where the one before it ends, and a set
        // that begins at a later id also begins later. Id 1 at 16 ms per frame starts at
        // 1'016'000'000 ns.
        frames.emplace_back(std::make_shared<const DataBlock>(bytes.size(), bytes.data()), stream,
                            id, 1'000'000'000 + id * period, map);
    }
    return frames;
}

// The loader keeps its own copy of the block handle and ignores its arguments, so it does not
// refer back to `image` after the return.
inline LoadedImage loaded(const Image& image) {
    const auto block = image.block();
    return LoadedImage(image.size(), image.tag(), image.hardwareId(), image.infoMap(),
                       [block](const ImageInfo&, std::uint32_t, std::uint64_t) { return block; });
}

// Each call returns a new set; an empty input gives an empty set and not a null pointer.
inline std::shared_ptr<const std::vector<LoadedImage>> loadedSet(const std::vector<Image>& images) {
    auto out = std::make_shared<std::vector<LoadedImage>>();
    for (const Image& image : images) {
        out->push_back(loaded(image));
    }
    return out;
}

} // namespace qov::test
