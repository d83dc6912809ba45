#pragma once

// Events that the scanner sends unasked: freeze state, button presses, shutdown notices.

#include "core/enums/types/ButtonEnums.h"
#include "core/enums/types/DriverEnums.h"

#include <cstdint>

namespace qov {

struct FreezeInfo {
    driver::FreezeType type = static_cast<driver::FreezeType>(-1);
    /// True while the scanner images, false when it is frozen.
    bool running = false;
};

struct ButtonInfo {
    Button button = static_cast<Button>(-1);
    /// Sent with the press; kept as the raw byte.
    std::uint8_t detail = 0;
};

struct ShutdownInfo {
    driver::ShutdownType type = static_cast<driver::ShutdownType>(-1);
    /// Seconds until power-off; 0 when the scanner powers off at once.
    std::int32_t seconds = 0;
};

bool operator==(const FreezeInfo& a, const FreezeInfo& b);
bool operator!=(const FreezeInfo& a, const FreezeInfo& b);
bool operator==(const ButtonInfo& a, const ButtonInfo& b);
bool operator!=(const ButtonInfo& a, const ButtonInfo& b);
bool operator==(const ShutdownInfo& a, const ShutdownInfo& b);
bool operator!=(const ShutdownInfo& a, const ShutdownInfo& b);

} // namespace qov
