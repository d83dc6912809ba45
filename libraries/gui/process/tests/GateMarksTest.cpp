/*
 * Checks how a Doppler beam and its gate turn into pixel lines: a physical position minus the
 * image origin, divided by the pixel size. The beam line and the stored segment are computed
 * first, and the resized gate is then derived from both.
 */
#include "gui/process/overlay/GateMarks.h"

#include "gui/process/tests/Fixtures.h"
#include "gui/render/tests/Fixtures.h"

#include <gtest/gtest.h>

namespace qov::process {
namespace {

// The linear test probe, element 20 straight down; 125 µm per pixel from x = -25 mm.
ImageInfo beam() {
    ImageInfo info = test::mInfo(512);
    info.lines = {{20, 20, 0}, {20, 20, 0}};
    return info;
}

TEST(GateMarks, ADepthGateSitsOnTheBeamFromTheFace) {
    const Probe probe = test::linearProbe();
    const QPointF origin(-25000, 0);
    const QLineF doppler = dopplerLine(probe, beam(), origin, 125.0, 50000.0);
    // Pixel 95.6 corresponds to 95.6 x 125 - 25000 = -13050 µm, and the depth of 50000 µm ends at
    // 50000 / 125 = 400.
    EXPECT_NEAR(doppler.x1(), 95.6, 1e-9);
    EXPECT_NEAR(doppler.y1(), 0.0, 1e-9) << "the face lies at the image origin";
    EXPECT_NEAR(doppler.y2(), 400.0, 1e-9);

    const QLineF stored = gateSegment(probe, beam(), origin, 125.0);
    const QLineF depth = resizeGate(
        doppler, stored, GateSize{Quantity(2, UnitType::mm), Quantity(0.6, UnitType::cm)}, 125.0);
    // Depths are converted from their own units: 2 mm / 125 µm = 16 px and 0.6 cm / 125 µm = 48
    // px.
    EXPECT_NEAR(depth.y1(), 16.0, 1e-9);
    EXPECT_NEAR(depth.y2(), 48.0, 1e-9);
    EXPECT_NEAR(depth.x2(), 95.6, 1e-9);

    const QLineF velocity =
        resizeGate(doppler, stored,
                   GateSize{Quantity(0.4, UnitType::mPerS), Quantity(-0.4, UnitType::mPerS)}, 125);
    // Velocities say nothing about depth, so the stored segment comes back unchanged.
    EXPECT_EQ(velocity, stored);
}

TEST(GateMarks, AngleStrokesAsLines) {
    const auto strokes = angleMarks(90, QLineF(0, 0, 0, 40), 40);
    // At 90 degrees the strokes lie across the vertical gate, starting 20 px to either side of it.
    EXPECT_NEAR(strokes[0].x1(), 20, 1e-9);
    EXPECT_NEAR(strokes[0].x2(), 30, 1e-9);
    EXPECT_NEAR(strokes[1].x1(), -20, 1e-9);
    EXPECT_EQ(gateMarks(QLineF(0, 0, 0, 100), QLineF(0, 10, 0, 20), 40)[0], QLineF(0, 10, 0, 20));
}

} // namespace
} // namespace qov::process
