#pragma once

// A body pictogram placed on a capture, with the probe's position and the user's markers.
// Positions are viewport pixels; markers and the probe are relative to the pictogram (0 to 1).

#include <QString>

#include <vector>

namespace qov {

struct PictogramMarker {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct Pictogram {
    QString id;
    int flip = 0;
    double x = 0.0; ///< centre
    double y = 0.0; ///< centre
    double width = 0.0;
    double height = 0.0;
    std::vector<PictogramMarker> markers;
    bool probe = false;
    double probeX = 0.0;
    double probeY = 0.0;
    double probeRotation = 0.0; ///< degrees
};

} // namespace qov
