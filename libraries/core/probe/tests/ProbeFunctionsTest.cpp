/*
 * Checks the conversions from line and sample indices to angles, elements and depth on one shared
 * set of metrics.
 */
#include "core/probe/ProbeFunctions.h"

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

// With 128 lines over elements 0 to 127, line n falls on element n. The speed of sound keeps its
// default, which the depth test relies on; depth comes out in cm, 38500 µm being 3.85.
prescan::Metrics metrics128() {
    prescan::Metrics m;
    m.lineDensity = 128;
    m.samplingRate = 20.0;
    m.firstAngle = -45.0;
    m.lastAngle = 45.0;
    m.firstElement = 0.0;
    m.lastElement = 127.0;
    return m;
}

TEST(ProbeFunctions, LinesAndSamplesMapOntoTheMetrics) {
    const prescan::Metrics m = metrics128();
    EXPECT_DOUBLE_EQ(lineToAngle(m, 0), -45.0);
    EXPECT_DOUBLE_EQ(lineToAngle(m, 127), 45.0);
    EXPECT_DOUBLE_EQ(lineToAngle(m, 63.5), 0.0);
    EXPECT_DOUBLE_EQ(lineToElement(m, 42), 42.0);
    EXPECT_DOUBLE_EQ(lineToElement(m, 85), 85.0);
    // 1000 samples at 20 MHz and 1540 m/s: 38500 µm one way.
    EXPECT_DOUBLE_EQ(sampleToDepth(1000, m), 3.85);
    EXPECT_DOUBLE_EQ(sampleToDepth(0, m), 0.0);
}

TEST(ProbeFunctions, FewerThanTwoLinesGiveTheFirstValue) {
    // Below two lines there is no gap to interpolate over.
    for (const std::uint32_t density : {0u, 1u}) {
        prescan::Metrics m = metrics128();
        m.lineDensity = density;
        EXPECT_DOUBLE_EQ(lineToAngle(m, 5), -45.0);
        EXPECT_DOUBLE_EQ(lineToElement(m, 5), 0.0);
    }
}

} // namespace
} // namespace qov::probe
