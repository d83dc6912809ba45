#pragma once

// Where the ticks and end labels of the depth, velocity and time rulers of a capture picture
// lie, in picture pixels.

#include "core/display/GateInfo.h"
#include "core/exam/Device.h"
#include "core/units/Quantity.h"

#include <QPointF>
#include <QSize>

#include <boost/optional/optional.hpp>

#include <vector>

class QPainter;

namespace qov::process {

struct ScaleLabel {
    double y = 0.0; ///< picture pixels
    Quantity value;
};

using Ticks = std::vector<double>;

/// The pixel size and the view origin (µm) of a B picture.
struct DepthView {
    double pixelSize = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

/// The time axis of a spectrum picture: its left edge and its width per pixel, in ms.
struct SpectralView {
    double start = 0.0;
    double perPixel = 0.0;
};

// A ruler that would need more ticks than the picture has pixels along it gets none, so that
// a degenerate view cannot make the loops run for hours.

void calcDepthTicks(Ticks& small, Ticks& medium, Ticks& large, boost::optional<ScaleLabel>& top,
                    boost::optional<ScaleLabel>& bottom, const DepthView& view, double unit,
                    double height, double imagingDepth);

void calcVelocityTicks(Ticks& small, Ticks& medium, Ticks& large, boost::optional<ScaleLabel>& low,
                       boost::optional<ScaleLabel>& high, double& baseline, const GateInfo& gate,
                       double unit, double height);

void calcTimeTicks(Ticks& small, Ticks& large, const SpectralView& view, double unit, double width);

/// The label in a translucent box beside the ruler; nothing for an absent label.
void drawScaleLabel(QPainter& painter, const boost::optional<ScaleLabel>& label, bool rightSide,
                    const QSize& size, unsigned flip, double unit);

} // namespace qov::process
