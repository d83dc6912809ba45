#pragma once

// The shared, immutable collections that leave the cine.

#include "core/cine/Frame.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"

#include <memory>
#include <vector>

namespace qov::cine {

class FrameStore;

/// Null counts as an empty set.
using ImageSet = std::shared_ptr<const std::vector<Image>>;
using InfoPtr = std::shared_ptr<const InfoMap>;
using FrameList = std::shared_ptr<const std::vector<Frame>>;
/// A copy of what the cine held at one moment; null counts as empty.
using StorePtr = std::shared_ptr<const FrameStore>;

} // namespace qov::cine
