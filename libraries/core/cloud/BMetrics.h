#pragma once

// Pixel metrics of a B picture as uploaded beside it.

namespace qov::cloud {

struct BMetrics {
    double pixelSizeX = 0.0;   ///< mm per pixel
    double originColumn = 0.0; ///< pixel column of lateral position 0
    double originRow = 0.0;    ///< pixel row of depth 0
    double pixelSizeY = 0.0;   ///< mm per pixel
};

} // namespace qov::cloud
