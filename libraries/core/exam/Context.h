#pragma once

// One view of a stored capture, as the picture renderers read it.

#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/display/ViewPort.h"
#include "core/exam/Measurement.h"
#include "core/image/ImageMatch.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov::exam {

/// Nanoseconds, both ends included.
struct TimeRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/// The frames a cine context replays.
struct CinePart {
    std::int64_t firstFrame = 0;
    std::int64_t lastFrame = 0;
    boost::optional<TimeRange> trim;
};

/// Four ints of the capturing screen's view.
struct Viewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Context {
    int type = 0; ///< 0 B/colour, 1 spectrum, 2 vibro
    Viewport viewport;
    unsigned flip = 0;  ///< 0 none, 1 left-right, 2 top-bottom, 3 both
    ViewPort viewDepth; ///< micrometres: start depth, end depth, lateral centre
    double markerCorner = 0.0;
    bool gate = false;
    GateInfo gateSize;
    double spectralViewStart = 0.0; ///< ms at the left edge
    double timePerPixel = 0.0;      ///< ms per viewport pixel
    boost::optional<double> angle;  ///< degrees
    std::vector<std::int64_t> measurementIds;
    std::vector<Annotation> annotations;
    boost::optional<CinePart> cine;
    boost::optional<TimeRange> stillRange;
    std::vector<ImageMatch> stillImages;
};

} // namespace qov::exam
