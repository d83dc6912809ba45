#pragma once

#include <cstdint>

namespace qov::log {

/// Wall-clock milliseconds since 1970-01-01T00:00:00 UTC, for stamping log entries.
std::int64_t now();

} // namespace qov::log
