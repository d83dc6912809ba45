#pragma once

// The log levels whose records the scanner is to report.

#include "core/enums/types/Log.h"

#include <vector>

namespace qov::log {

struct Filters {
    std::vector<Level> levels;
};

bool operator==(const Filters& a, const Filters& b);
bool operator!=(const Filters& a, const Filters& b);

} // namespace qov::log
