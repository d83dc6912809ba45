#pragma once

#include "core/log/Level.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov::log {

/// One log record reported by a scanner.
struct Entry {
    std::int64_t timestamp = 0; ///< milliseconds since 1970-01-01T00:00:00 UTC
    Level level = static_cast<Level>(-1);
    std::string file;
    std::int32_t line = 0;
    std::string function;
    std::string message; ///< UTF-8
};

/// A batch of entries in the order the scanner sent them; travels as
/// std::shared_ptr<const Entries>.
struct Entries {
    std::vector<Entry> entries;
};

} // namespace qov::log
