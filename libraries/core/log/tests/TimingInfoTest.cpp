/*
 * Checks that the TimingInfo constructor reduces the flag byte to its lowest bit and stores the
 * other arguments unchanged.
 */
#include "core/log/TimingInfo.h"

#include <gtest/gtest.h>

namespace qov::log {
namespace {

TEST(TimingInfo, KeepsOnlyBitZeroOfTheFlagByte) {
    const struct {
        std::uint8_t byte;
        bool flag;
    } cases[] = {{0x00, false}, {0x01, true}, {0x02, false}, {0x03, true}, {0xfe, false}};
    // 0xfe sets every bit except bit 0 and gives false, while 0x03 gives true.
    for (const auto& c : cases) {
        const TimingInfo info(-5, 7, -9, 200, c.byte, 1, 2, 3, 4);
        EXPECT_EQ(info.flag, c.flag) << int(c.byte);
        EXPECT_EQ(info.time, -5);
        EXPECT_EQ(info.seconds, 7);
        EXPECT_EQ(info.value, -9);
        EXPECT_EQ(info.code, 200);
        EXPECT_EQ(info.values, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
    }
}

} // namespace
} // namespace qov::log
