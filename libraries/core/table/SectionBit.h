#pragma once

// The one-hot bit that marks each section of an event configuration in sequence memory.

#include "core/enums/types/EventConfigSectionEnums.h"

#include <cstdint>

namespace qov::table {

/// 4, 1, 2, 16, 32, 8 for tx, mux, tgc, rx, mbf and event timer; -1 (all bits set) for any
/// other number.
std::int32_t sectionBit(EventConfigSection section);

} // namespace qov::table
