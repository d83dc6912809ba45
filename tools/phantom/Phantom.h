#pragma once

// A tissue phantom as a probe sees it: 8-bit pre-scan frames of speckle with a few bright
// point reflectors and a dark round cyst, fading with depth. The scene is laid out in
// millimetres and sampled through the probe's geometry, so the cyst is round once the
// frames are scan converted. Frames drift slowly and loop; the same seed gives the same
// bytes.

#include "core/image/ImageInfo.h"
#include "core/probe/Probe.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qov::phantom {

struct Settings {
    int frames = 24;
    std::uint32_t seed = 0x5eed1234;
};

/// Where the scene's features lie, in mm: x across the array, y down from the image origin.
struct Scene {
    double cystX = 0.0;
    double cystY = 0.0;
    double cystRadius = 0.0;
    std::vector<std::pair<double, double>> reflectors;
};

/// The scene fitted to the field of view of a stream.
Scene layScene(const ImageInfo& info, const Probe& probe);

/// One frame per entry, each samples per line x lines bytes, line after line. Throws
/// std::runtime_error for a description that is not 8-bit pre-scan.
std::vector<std::vector<std::uint8_t>> makeFrames(const ImageInfo& info, const Probe& probe,
                                                  const Settings& settings);

} // namespace qov::phantom
