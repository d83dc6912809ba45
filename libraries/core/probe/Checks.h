#pragma once

// The range checks of a whole probe definition, part by part in record order, each field's
// minimum before its maximum; the first violation throws the range error. A single part is
// checked with meta::checkRanges. Enumerations and the "phased array" flag have no limits.

#include "core/probe/Probe.h"

namespace qov::probe {

/// Every part; the optional parts only when present.
void check(const Probe& probe);

} // namespace qov::probe
