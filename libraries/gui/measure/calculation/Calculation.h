#pragma once

// The worker step of the measurement engine: the outputs one input yields under its
// calculation list.

#include "gui/measure/geometry/ScreenMeasurement.h"

#include <vector>

namespace qov::measure {

/// One output per entry that yields a value, in entry order; an entry without a label takes
/// the letter of its position in the list. Empty when nothing could be computed.
std::vector<Output> calculateOutputs(const InputQ& input, const std::vector<CalcEntry>& entries);

} // namespace qov::measure
