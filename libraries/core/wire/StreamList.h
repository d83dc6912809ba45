#pragma once

// The streams that a scanner delivers and what the frames of each hold. The scanner sends
// the list unasked when its imaging changes and as the reply of "get image info".

#include "core/image/ImageInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

struct StreamInfo {
    /// What the stream's sequence produces, before the image-processing block.
    ImageInfo inputInfo;
    /// What the stream's frames hold: the description that accompanies its images.
    ImageInfo outputInfo;
    std::string sequenceName;
    std::string processingName;
    /// Position among the enabled imaging configurations, from 0; frame tags carry it.
    std::uint32_t streamId = 0;
};

/// One entry per enabled imaging configuration, in configuration order.
struct StreamList {
    std::vector<StreamInfo> streams;
};

bool operator==(const StreamInfo& a, const StreamInfo& b);
bool operator!=(const StreamInfo& a, const StreamInfo& b);
bool operator==(const StreamList& a, const StreamList& b);
bool operator!=(const StreamList& a, const StreamList& b);

} // namespace qov
