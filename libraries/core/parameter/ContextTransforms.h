#pragma once

// The plain functions of the region transforms: a sequence's region from its pre-scan
// region and line metrics, and a default pre-scan region from the metrics.

#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/sequence/ROI.h"

namespace qov::parameter {

/// Depths of the region's samples (0 without a positive sampling rate), and the angles and
/// elements of its lines.
sequence::ROI sequenceRoiFromPrescan(const prescan::ROI& roi, const prescan::Metrics& metrics);

/// The middle third of the lines and the samples from 2 cm to 4 cm (0 without a positive
/// sampling rate).
prescan::ROI prescanRoiFromMetrics(const prescan::Metrics& metrics);

} // namespace qov::parameter
