#pragma once

// Stores the measurements a new capture shows with its session.

#include "core/exam/Capture.h"
#include "gui/measure/geometry/ScreenMeasurement.h"

#include <vector>

namespace qov::model {

/// Checks that every measurement id the capture lists was on screen in its context, then
/// adds or refreshes one record per measurement. Throws std::logic_error, leaving the
/// records unchanged, when the capture and the visible map disagree.
void recordCaptureMeasurements(const exam::Capture& capture, const measure::VisibleMap& visible,
                               std::vector<exam::Measurement>& records);

} // namespace qov::model
