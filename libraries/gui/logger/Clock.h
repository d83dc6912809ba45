#pragma once

#include <cstdint>
#include <functional>

class QDateTime;

namespace qov::log {

/// Where the log writer takes "now" from: milliseconds since 1970-01-01T00:00:00 UTC.
/// Injectable so that tests can move across midnight; it may be called from any thread.
using Clock = std::function<std::int64_t()>;

/// The local date and time of a moment, with the local offset from UTC at that moment.
QDateTime localDateTime(std::int64_t ms);

} // namespace qov::log
