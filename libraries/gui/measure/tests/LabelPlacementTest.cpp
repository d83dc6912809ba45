/*
 * Checks label placement and arrow geometry against points worked out by hand.
 */
#include "gui/measure/geometry/LabelPlacement.h"

#include <gtest/gtest.h>

namespace qov::measure {
namespace {

void expectNear(const QPointF& got, const QPointF& expected) {
    EXPECT_NEAR(got.x(), expected.x(), 1e-9);
    EXPECT_NEAR(got.y(), expected.y(), 1e-9);
}

TEST(LabelPlacement, AwayFromTheAvoidedPoint) {
    // The centre goes 30 from (100, 100), away from (0, 100), to (130, 100); half of 40 by 20 less
    // gives the top left corner (110, 90).
    expectNear(calculateLabelPosition({100, 100}, {0, 100}, 40, 20, 30), QPointF(110, 90));
    // The same point: straight up, the lower edge a third of the button above it.
    expectNear(calculateLabelPosition({100, 100}, {100, 100}, 40, 20, 30), QPointF(80, 70));
}

TEST(LabelPlacement, ArrowLines) {
    const auto lines = arrowLines({0, 0}, {100, 0}, 20);
    expectNear(lines[0].p2(), QPointF(80, 0));
    expectNear(lines[1].p2(), QPointF(80, 0));
    EXPECT_NEAR(lines[2].length(), 10, 1e-9);
    EXPECT_NEAR(std::abs(lines[2].angleTo(lines[3]) - 60), 0, 1e-6);

    // The head is longer than the arrow, so its base falls behind the start, at 10 - 20 = -10, and
    // the shaft has no length.
    const auto shortArrow = arrowLines({0, 0}, {10, 0}, 20);
    EXPECT_NEAR(shortArrow[0].length(), 0, 1e-9);
    expectNear(shortArrow[1].p2(), QPointF(-10, 0));

    for (const QLineF& line : arrowLines({5, 5}, {5, 5}, 20)) {
        EXPECT_EQ(line, QLineF(5, 5, 5, 5));
    }
}

} // namespace
} // namespace qov::measure
