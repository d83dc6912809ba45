#pragma once

// How the images of a cine become the frames of a video at a constant rate: the period is
// the shortest gap between consecutive images, kept between 60 and 1 frames per second, and
// each frame shows the image nearest to its time.

#include "gui/process/offline/CaptureImage.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace qov::file {

struct CineTiming {
    std::uint64_t period = 0; ///< ns, 16666666 to 1000000000
    unsigned rate = 0;        ///< frames per second, 1 to 60
};

/// The period and rate of images stamped `stamps` (ns, in image order).
CineTiming cineTiming(const std::vector<std::uint64_t>& stamps);

/// Calls `frame` with the position of the image each frame shows, frame by frame, for the
/// frame times k × 1000000000 / rate up to the last stamp plus half a period; stops early
/// when `frame` returns false. Repeated positions follow each other, so a caller encodes an
/// image once for all of its frames.
void sampleFrames(const std::vector<std::uint64_t>& stamps, const CineTiming& timing,
                  const std::function<bool(std::size_t)>& frame);

/// The gaps between consecutive images in ms, with six decimals; none for fewer than two.
QStringList frameDurations(const std::vector<process::CaptureImage>& images);

} // namespace qov::file
