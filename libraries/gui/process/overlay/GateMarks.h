#pragma once

// The Doppler gate of a spectral stream shown in a B picture: its beam line, the gate on
// it, the gate's end ticks and the angle-correction strokes, in picture pixels.

#include "core/image/ImageInfo.h"
#include "core/probe/Probe.h"
#include "gui/process/offline/GateSize.h"

#include <QLineF>
#include <QPointF>

#include <array>

namespace qov::process {

/// The stream's gate: its first line over its sample range.
QLineF gateSegment(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                   double pixelSize);

/// The stream's beam from the probe's face down to `depth` µm below the image origin.
QLineF dopplerLine(const Probe& probe, const ImageInfo& info, const QPointF& origin,
                   double pixelSize, double depth);

/// The gate placed on the Doppler line at the gate size's two depths; `gate` as it is when
/// the size is not a depth range (a velocity range, for one).
QLineF resizeGate(const QLineF& doppler, const QLineF& gate, const GateSize& size,
                  double pixelSize);

/// The gate, the beam above it, the ticks across its ends and the beam below it.
std::array<QLineF, 5> gateMarks(const QLineF& doppler, const QLineF& gate, double unit);

/// Two strokes beside the gate's middle at the corrected flow angle (degrees).
std::array<QLineF, 2> angleMarks(double angle, const QLineF& gate, double unit);

} // namespace qov::process
