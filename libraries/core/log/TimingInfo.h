#pragma once

#include <array>
#include <cstdint>

namespace qov::log {

/// One record of the scanner's timing log.
struct TimingInfo {
    std::int64_t time = 0;    ///< nanoseconds
    std::int32_t seconds = 0; ///< whole seconds, as recorded
    std::int32_t value = 0;
    std::uint8_t code = 0;
    bool flag = false;
    std::array<std::int32_t, 4> values{};

    TimingInfo() = default;
    /// Keeps only bit 0 of the flag byte.
    TimingInfo(std::int64_t time, std::int32_t seconds, std::int32_t value, std::uint8_t code,
               std::uint8_t flagByte, std::int32_t v0, std::int32_t v1, std::int32_t v2,
               std::int32_t v3)
        : time(time), seconds(seconds), value(value), code(code),
          flag((flagByte & 1u) != 0), values{v0, v1, v2, v3} {}
};

} // namespace qov::log
