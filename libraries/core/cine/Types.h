#pragma once

// The shared, immutable collections that leave the cine.

#include "core/cine/Frame.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"

#include <memory>
#include <vector>

namespace qov::cine {

/// Null counts as an empty set.
using ImageSet = std::shared_ptr<const std::vector<Image>>;
using InfoPtr = std::shared_ptr<const InfoMap>;
using FrameList = std::shared_ptr<const std::vector<Frame>>;

} // namespace qov::cine
