#pragma once

// Small image streams for the cine tests: descriptions, maps and images by stream key.

#include "core/cine/Frame.h"
#include "core/image/DataBlock.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace qov::cine {

inline void PrintTo(const Frame& frame, std::ostream* out) {
    *out << "{" << frame.start << ", " << frame.end << "}";
}

} // namespace qov::cine

namespace qov::cine::test {

constexpr std::uint64_t ms = 1000000;     // ns
constexpr std::uint64_t sec = 1000000000; // ns

inline ImageInfo stream(DataType type, std::uint32_t lines = 4) {
    ImageInfo info;
    info.type = type;
    info.size = Size{8, lines, 1};
    return info;
}

/// A spectral stream of `lines` lines; "mono" strips last lines x lrp µs.
inline ImageInfo spectrum(sequence::DuplexMode mode, std::uint32_t lines = 4,
                          std::uint32_t lrp = 1000) {
    ImageInfo info = stream(DataType::pwSpectrum, lines);
    info.spectral = SpectralInfo{100, lrp, mode};
    return info;
}

using ImagePtr = std::shared_ptr<const Image>;

inline ImagePtr image(const std::shared_ptr<const InfoMap>& map, std::uint32_t key,
                      std::uint32_t id, std::uint64_t time, std::size_t bytes = 0) {
    auto block = bytes ? std::make_shared<const DataBlock>(bytes) : nullptr;
    return std::make_shared<const Image>(std::move(block), key, id, time, map);
}

/// A frame tag with a stream key and a time, as images carry it.
inline std::shared_ptr<const FrameTag> taggedLike(std::uint32_t key, std::uint64_t time) {
    return Image(nullptr, key, 0, time, nullptr).tag();
}

} // namespace qov::cine::test
