#pragma once

// What a log site needs:
//
//   QOV_LOG(warn) << "Lost " << count << " frames";
//
// tests the level first and formats nothing when no receiver listens to it.

#include "core/log/Info.h"
#include "core/log/Level.h"
#include "core/log/LogLine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace qov::log {

namespace detail {
/// Live receivers per level. Constant-initialised, so a level can be tested at any time,
/// even while static objects are being built or destroyed.
inline std::array<std::atomic<int>, levelCount> receiverCounts{};
} // namespace detail

/// True while at least one receiver is connected to a valid level.
inline bool isEnabled(Level level) noexcept {
    const auto index = static_cast<std::uint32_t>(level);
    return index < levelCount && detail::receiverCounts[index].load(std::memory_order_acquire) != 0;
}

/// Hands a finished record to the receivers of its level, on the calling thread. An
/// invalid level reaches nobody.
void publish(Level level, const Info& info, std::string text);

} // namespace qov::log

#define QOV_LOG_AT(level)                                                                          \
    if (!::qov::log::isEnabled(level)) {                                                           \
    } else                                                                                         \
        ::qov::log::LogLine(__FILE__, __LINE__, __func__, level).stream()

/// QOV_LOG(error), QOV_LOG(trace), ...: a log site at one of the levels by name.
#define QOV_LOG(name) QOV_LOG_AT(::qov::log::Level::name)
