#include "core/sequence/Depth.h"

#include <gtest/gtest.h>

#include <limits>

namespace qov::sequence {
namespace {

TEST(Depth, SamplesAndDepthsConvertBothWays) {
    // 40 MHz and 1540 m/s: one sample is 19.25 µm of depth.
    EXPECT_DOUBLE_EQ(samplesToDepth(100.0, 40.0, 1540.0), 1925.0);
    EXPECT_DOUBLE_EQ(roundTripTime(1925.0, 40.0, 1540.0), 100.0);
    // 1 cm is 519.48 samples.
    EXPECT_EQ(depthToSamples(1.0, 40.0, 1540.0), 519);
    EXPECT_EQ(depthToSamples(-1.0, 40.0, 1540.0), -519);
    EXPECT_EQ(depthToSamples(0.0, 40.0, 1540.0), 0);
}

TEST(Depth, RoundsHalfAwayFromZeroAndClamps) {
    // Exactly half a sample.
    EXPECT_EQ(depthToSamples(1.0, 1.0, 40000.0), 1);
    EXPECT_EQ(depthToSamples(-1.0, 1.0, 40000.0), -1);
    EXPECT_EQ(depthToSamples(1e12, 40.0, 1540.0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(depthToSamples(-1e12, 40.0, 1540.0), std::numeric_limits<std::int32_t>::min());
}

} // namespace
} // namespace qov::sequence
