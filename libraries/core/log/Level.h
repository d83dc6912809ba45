#pragma once

#include "core/enums/types/LogEnums.h"

#include <cstddef>
#include <cstdint>

namespace qov::log {

/// Levels run from 0 (fatal) to 7 (monitor).
inline constexpr std::size_t levelCount = 8;

/// Whether a level is one of the eight; negative values are not.
constexpr bool isValid(Level level) noexcept {
    return static_cast<std::uint32_t>(level) < levelCount;
}

} // namespace qov::log
