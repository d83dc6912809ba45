// Provisional: the formula awaits confirmation, so these values pin the interim rule only.

#include "core/prescan/Metrics.h"
#include "core/probe/Probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qov::probe {
namespace {

prescan::Metrics metricsOf(double firstElement, double lastElement, std::uint32_t lines) {
    prescan::Metrics m;
    m.lineDensity = lines;
    m.samplingRate = 20.0;
    m.firstElement = firstElement;
    m.lastElement = lastElement;
    m.vsound = 1540.0;
    return m;
}

TEST(SteeredLineOffsetProvisional, DepthTimesTangentOverLineSpacing) {
    Geometry linear{Type::linear, 128, 300.0, 0.0, 1.0};
    // 400 samples at 20 MHz, 1540 m/s: 15400 µm deep; lines 300 µm apart.
    const auto m = metricsOf(0.0, 127.0, 128);
    EXPECT_NEAR(linear.steeredLineOffset(m, 400.0, 45.0), 15400.0 / 300.0, 1e-9);
    EXPECT_NEAR(linear.steeredLineOffset(m, 400.0, -20.0),
                -15400.0 * std::tan(20.0 * M_PI / 180.0) / 300.0, 1e-9);
    // Lines listed from the last element to the first keep the angle's sign.
    EXPECT_NEAR(linear.steeredLineOffset(metricsOf(127.0, 0.0, 128), 400.0, 45.0), 15400.0 / 300.0,
                1e-9);
    // Half as many lines over the same elements: each line step spans two elements.
    EXPECT_NEAR(linear.steeredLineOffset(metricsOf(0.0, 126.0, 64), 400.0, 45.0), 15400.0 / 600.0,
                1e-9);
}

TEST(SteeredLineOffsetProvisional, NoOffsetWithoutSpacingOrOnACurvedArray) {
    Geometry linear{Type::linear, 128, 300.0, 0.0, 1.0};
    Geometry curved{Type::curved, 128, 300.0, 40.0, 1.0};
    EXPECT_EQ(curved.steeredLineOffset(metricsOf(0.0, 127.0, 128), 400.0, 20.0), 0.0);
    EXPECT_EQ(linear.steeredLineOffset(metricsOf(64.0, 64.0, 128), 400.0, 20.0), 0.0);
    EXPECT_EQ(linear.steeredLineOffset(metricsOf(0.0, 127.0, 1), 400.0, 20.0), 0.0);
    EXPECT_EQ(linear.steeredLineOffset(metricsOf(0.0, 127.0, 128), 400.0, 0.0), 0.0);
}

} // namespace
} // namespace qov::probe
