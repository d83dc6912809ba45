#pragma once

// The log levels whose records the scanner is to report.

#include "core/log/Level.h"

#include <vector>

namespace qov::log {

struct Filters {
    std::vector<Level> levels;
};

inline bool operator==(const Filters& a, const Filters& b) {
    return a.levels == b.levels;
}

inline bool operator!=(const Filters& a, const Filters& b) {
    return !(a == b);
}

} // namespace qov::log
