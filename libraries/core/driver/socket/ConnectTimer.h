#pragma once

#include <chrono>
#include <string>

namespace qov::driver {

/// Now plus the timeout, saturated at the steady clock's range.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout);

/// "Timed out after " and the seconds as the default stream writes them (six significant
/// digits), then " seconds".
std::string timeoutMessage(std::chrono::milliseconds timeout);

} // namespace qov::driver
