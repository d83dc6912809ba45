#pragma once

#include "core/image/ImageInfo.h"

namespace qov {

/// The dimensions of a JPEG frame as {width, height, 1}, read from its header only.
/// Unreadable bytes give 0xFFFFFFFF for width and height, which no description holds.
/// Safe to call on any thread at once: it keeps no state.
Size jpegFrameSize(const unsigned char* data, unsigned long size);

} // namespace qov
