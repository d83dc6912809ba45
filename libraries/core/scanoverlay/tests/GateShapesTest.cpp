/*
 * Checks the gate shapes against coordinates worked out by hand on simple lines. Vertical lines
 * make the perpendicular offsets purely horizontal, and null lines check that shapes collapse to a
 * point. The comparisons go point by point, so the order of points is tested as well as their
 * positions.
 */
#include "core/scanoverlay/GateShapes.h"

#include "core/scanoverlay/tests/ShapeChecks.h"

#include <gtest/gtest.h>

namespace qov::prescan {
namespace {

using U = UnitType;

// Ends are compared in order, so a line running the opposite way fails.
void expectLine(const QLineF& a, const QLineF& b) {
    expectNear(a.p1(), b.p1());
    expectNear(a.p2(), b.p2());
}

TEST(GateOnLine, LengthsAlongTheLineOtherwiseUntouched) {
    const QLineF slanted(10, 10, 40, 50); // length 50
    // At 100 µm per pixel the gate runs from 10 to 30 pixels along the direction (0.6, 0.8), which
    // gives (16, 18) and (28, 34).
    expectLine(gateOnLine(slanted, Quantity(1, U::mm), Quantity(0.3, U::cm), 100.0),
               QLineF(16, 18, 28, 34));
    // Velocities cannot be converted to µm, so the line comes back whole.
    expectLine(gateOnLine(slanted, Quantity(-50, U::cmPerS), Quantity(50, U::cmPerS), 100.0),
               slanted);
    expectLine(gateOnLine(QLineF(5, 5, 5, 5), Quantity(1, U::mm), Quantity(2, U::mm), 100.0),
               QLineF(5, 5, 5, 5));
}

TEST(GateLines, GateLinesAndTicksSquareToTheDopplerLine) {
    const auto lines = gateLines(QLineF(0, 0, 0, 100), QLineF(0, 10, 0, 20), 40);
    expectLine(lines[0], QLineF(0, 10, 0, 20));
    expectLine(lines[1], QLineF(0, 0, 0, 10));
    expectLine(lines[2], QLineF(-10, 10, 10, 10));
    expectLine(lines[3], QLineF(-10, 20, 10, 20));
    expectLine(lines[4], QLineF(0, 20, 0, 100));

    const auto null = gateLines(QLineF(3, 3, 3, 3), QLineF(3, 3, 3, 3), 40);
    EXPECT_EQ(null[2].length(), 0.0);
    EXPECT_EQ(null[3].length(), 0.0);
}

TEST(AngleMarks, BesideTheGateMiddleTurnedCounterClockwise) {
    const QLineF gate(0, 0, 0, 40);
    const auto straight = angleMarks(gate, 0, 40);
    // The middle is (0, 20) and a quarter of the size is 10, so the marks lie 20 and 30 pixels
    // away, at y = 40 and 50.
    expectNear(straight[0], QPointF(0, 40));
    expectNear(straight[1], QPointF(0, 50));
    expectNear(straight[2], QPointF(0, 0));
    expectNear(straight[3], QPointF(0, -10));
    // Downwards turned a quarter counter-clockwise on screen points right.
    const auto turned = angleMarks(gate, 90, 40);
    expectNear(turned[0], QPointF(20, 20));
    expectNear(turned[1], QPointF(30, 20));
    expectNear(turned[2], QPointF(-20, 20));
}

TEST(SegmentBox, ClosedBoxReachingHalfTheWidthPastEachEnd) {
    const QPolygonF box = segmentBox(QLineF(0, 0, 0, 10), 4);
    // Half the width is 2, so the box spans x from -2 to 2 and y from -2 to 12.
    const QPolygonF expected({{2, -2}, {2, 12}, {-2, 12}, {-2, -2}, {2, -2}});
    ASSERT_EQ(box.size(), 5);
    for (int i = 0; i < 5; ++i) {
        expectNear(box[i], expected[i]);
    }
    // A null segment has no direction: the box collapses onto its point.
    for (const QPointF& p : segmentBox(QLineF(3, 3, 3, 3), 4)) {
        expectNear(p, QPointF(3, 3));
    }
}

} // namespace
} // namespace qov::prescan
