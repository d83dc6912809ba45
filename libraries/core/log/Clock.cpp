/*
 * Cuts the system clock's reading down to whole milliseconds.
 */
#include "core/log/Clock.h"

#include <chrono>

namespace qov::log {

std::int64_t now() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    // Integer division drops the remainder: 1999 microseconds give 1.
    return static_cast<std::int64_t>(micros.count()) / 1000;
}

} // namespace qov::log
