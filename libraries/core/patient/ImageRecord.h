#pragma once

#include "core/image/ImageMatch.h"

#include <cstdint>
#include <string>

namespace qov::patient {

/// One stored image file of an item: where it lies and which image it holds.
struct ImageRecord {
    std::string path;               ///< relative to the item's folder
    std::uint32_t streamNumber = 0; ///< the frame's id; with the time it names the image
    std::uint64_t time = 0;         ///< nanoseconds
    std::uint32_t infoKey = 0;      ///< the stream's key in the item's InfoMap

    ImageMatch match() const noexcept { return ImageMatch(streamNumber, time); }
};

inline ImageMatch imageMatchOf(const ImageRecord& record) noexcept {
    return record.match();
}
inline std::uint32_t infoKeyOf(const ImageRecord& record) noexcept {
    return record.infoKey;
}

} // namespace qov::patient
