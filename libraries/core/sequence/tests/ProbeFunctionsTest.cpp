/*
 * Checks the linear conversions between scan lines, probe elements and angles, and from sample
 * number to depth. The cases share one set of metrics and change single fields to reach the edges:
 * too few lines, or a fan from one element.
 */
#include "core/sequence/ProbeFunctions.h"

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

// With 128 lines over elements 0 to 127, line n falls on element n, so expected values can be read
// off directly.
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

// With fewer than two lines there is no spacing to interpolate over, so the line number 5 is
// ignored.
TEST(ProbeFunctions, FewerThanTwoLinesGiveTheFirstValue) {
    for (const std::uint32_t density : {0u, 1u}) {
        prescan::Metrics m = metrics128();
        m.lineDensity = density;
        EXPECT_DOUBLE_EQ(lineToAngle(m, 5), -45.0);
        EXPECT_DOUBLE_EQ(lineToElement(m, 5), 0.0);
    }
}

// The fanned probe keeps its element fixed, so the angle decides. Results are not clamped: (90 +
// 45) / 90 * 127 = 190.5.
TEST(ProbeFunctions, PositionToLineFollowsTheWiderChange) {
    prescan::Metrics fanned = metrics128();
    fanned.firstElement = fanned.lastElement = 64.0;
    prescan::Metrics single = metrics128();
    single.lineDensity = 1;
    struct Case {
        const char* name;
        prescan::Metrics metrics;
        double element;
        double angle;
        double line;
    };
    // Across 127 elements and 90°, the elements change more: the angle is not read.
    for (const Case& c :
         {Case{"elements", metrics128(), 42.0, 80.0, 42.0}, Case{"angles", fanned, 64.0, 0.0, 63.5},
          Case{"angles past the last", fanned, 64.0, 90.0, 190.5},
          Case{"one line", single, 42.0, 10.0, 0.0}}) {
        EXPECT_DOUBLE_EQ(positionToLine(c.metrics, c.element, c.angle), c.line) << c.name;
        // One line maps each position to 0, so 17.5 could not come back.
        if (c.metrics.lineDensity > 1) {
            EXPECT_NEAR(positionToLine(c.metrics, lineToElement(c.metrics, 17.5),
                                       lineToAngle(c.metrics, 17.5)),
                        17.5, 1e-12)
                << c.name;
        }
    }
}

} // namespace
} // namespace qov::probe
