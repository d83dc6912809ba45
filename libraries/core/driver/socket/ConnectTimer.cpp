/*
 * Computes a connect attempt's deadline and words the message for when it passes.
 */
#include "core/driver/socket/ConnectTimer.h"

#include <cstdint>
#include <locale>
#include <sstream>
#include <type_traits>

namespace qov::driver {

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The factor 1000000 below turns milliseconds into nanoseconds, which holds only for a clock
    // that counts in them.
    static_assert(std::is_same_v<Clock::duration, std::chrono::nanoseconds>);
    const std::int64_t now = Clock::now().time_since_epoch().count();
    std::int64_t ns = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(timeout.count()), 1000000, &ns) ||
        __builtin_add_overflow(now, ns, &sum)) {
        return timeout.count() >= 0 ? Clock::time_point::max() : Clock::time_point::min();
    }
    return Clock::time_point(Clock::duration(sum));
}

std::string timeoutMessage(std::chrono::milliseconds timeout) {
    std::ostringstream text;
    // The classic locale keeps the decimal point whatever the global locale is: 2500 ms reads
    // "2.5", 3000 ms "3".
    text.imbue(std::locale::classic());
    text << "Timed out after " << static_cast<double>(timeout.count()) / 1000.0 << " seconds";
    return text.str();
}

} // namespace qov::driver
