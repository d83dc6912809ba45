#pragma once

// The frames of one stored capture frame: its image set, its spectral frames and its times.

#include "core/cine/FrameIndex.h"
#include "core/image/LoadedImage.h"

namespace qov {

template <class T>
using Replay = cine::BasicFrameImages<T>;

using StoredReplay = Replay<LoadedImage>;

} // namespace qov
