/*
 * Checks the mappings between pixels and physical units, and the screen geometry of measurement
 * marks, against numbers worked out by hand. The axes tests map points both ways for an image and
 * read back the scale of a spectrum; the shapes tests measure the lines of crosses, ticks and
 * arrow heads and the spacing of dots. Each test builds its own values, so they share no state and
 * may run in any order.
 */
#include "gui/measure/geometry/Axes.h"
#include "gui/measure/geometry/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qov::measure {
namespace {

TEST(Axes, MapBothWaysWithUnits) {
    const Axes b = bColorAxes(100.0, -2000.0, 500.0);
    // Each coordinate is offset plus pixel times scale: x = -2000 + 10 * 100 = -1000 um, y = 500 +
    // 20 * 100 = 2500 um.
    const PhysicalPoint p = pixelsToPhysical(b, {10.0, 20.0});
    EXPECT_DOUBLE_EQ(p.x.value, -1000.0);
    EXPECT_TRUE(p.x.unit == UnitType::um);
    // The two inputs differ in unit from each other and from the axes, so each must be converted
    // on its own: -0.1 cm is -1000 um.
    const QPointF back =
        physicalToPixels(b, {Quantity(-0.1, UnitType::cm), Quantity(2.5, UnitType::mm)});
    EXPECT_NEAR(back.x(), 10.0, 1e-9);
    EXPECT_NEAR(back.y(), 20.0, 1e-9);
    const QPointF mm = pixelsToValues(b, {10.0, 20.0}, {UnitType::mm, UnitType::mm});
    EXPECT_NEAR(mm.x(), -1.0, 1e-12);
    EXPECT_NEAR(mm.y(), 2.5, 1e-12);
    const QPointF px = valuesToPixels(b, mm, {UnitType::mm, UnitType::mm});
    EXPECT_NEAR(px.x(), 10.0, 1e-9);
    // A time cannot be converted to the length unit of the x axis, so the call must throw.
    EXPECT_THROW(physicalToPixels(b, {Quantity(1.0, UnitType::ms), Quantity(1.0, UnitType::mm)}),
                 std::exception);
}

TEST(Axes, SpectrumScaleFollowsTheRange) {
    const Axes s = spectrumAxes({Quantity(0.5, UnitType::mPerS), Quantity(-50.0, UnitType::cmPerS)},
                                100.0, 2.0, 200.0);
    EXPECT_EQ(s.x.unit, UnitType::ms);
    EXPECT_DOUBLE_EQ(s.x.offset, 100.0);
    EXPECT_EQ(s.y.unit, UnitType::mPerS);
    EXPECT_DOUBLE_EQ(s.y.offset, 0.5);
    // The lower end is converted to the unit of the upper one first: (-0.5 - 0.5) m/s over 200
    // pixels, negative because y grows downwards.
    EXPECT_DOUBLE_EQ(s.y.scale, -1.0 / 200.0);
}

TEST(Shapes, SizesAndMarks) {
    EXPECT_DOUBLE_EQ(markerSize(100.0, 200.0, 1000.0), 50.0);
    EXPECT_DOUBLE_EQ(dotSize(3.0), 1.0);
    EXPECT_DOUBLE_EQ(dotSize(30.0), 2.0);
    const auto cross = crossLines({10.0, 10.0}, 40.0);
    // With a size of 40 the arms run from 2 to 4 pixels off the centre, leaving the middle open.
    EXPECT_NEAR(cross[0].p1().x(), 12.0, 1e-9);
    EXPECT_NEAR(cross[0].p2().x(), 14.0, 1e-9);
    EXPECT_NEAR(cross[1].p2().y(), 6.0, 1e-9); // 90 degrees points up on screen
    const auto ticks = tickLines({0, 0}, {10, 0}, {5, 0}, 40.0);
    EXPECT_NEAR(ticks[0].p2().y(), -4.0, 1e-9);
    EXPECT_NEAR(ticks[1].p2().y(), 4.0, 1e-9);
    const auto head = arrowHead({0, 0}, 180.0, 100.0);
    EXPECT_NEAR(head[0].length(), 10.0, 1e-9);
    // The barb is turned 20 degrees from the arrow's direction: 180 + 20.
    EXPECT_NEAR(head[0].angle(), 200.0, 1e-9);
}

TEST(Shapes, Dots) {
    EXPECT_EQ(DottedLine(QPointF(0, 0), QPointF(10, 0), false, 30.0).count, 0);
    const DottedLine ends(QPointF(0, 0), QPointF(10, 0), true, 30.0);
    ASSERT_EQ(ends.count, 2);
    EXPECT_EQ(ends.point(1), QPointF(10, 0));
    const DottedLine line(QPointF(0, 0), QPointF(100, 0), false, 30.0);
    // A size of 30 spaces the dots 10 pixels apart; without the ends that leaves 10, 20 and so on
    // up to 90.
    ASSERT_EQ(line.count, 9);
    EXPECT_NEAR(line.point(0).x(), 10.0, 1e-9);
    EXPECT_NEAR(line.point(8).x(), 90.0, 1e-9);
    // No size, no dots; a lone dot between included ends sits at the start.
    for (const double unit : {0.0, -3.0, std::nan("")}) {
        // NaN compares false with everything, so it needs its own case beside zero and negative
        // sizes.
        EXPECT_EQ(DottedLine(QPointF(0, 0), QPointF(1, 0), false, unit).count, 0);
        EXPECT_EQ(DottedLine(QPointF(0, 0), QPointF(1, 0), true, unit).count, 0);
        EXPECT_EQ(EllipseDots({-1, 0}, {1, 0}, {0, -1}, {0, 1}, unit).count(), 0);
    }
    const DottedLine lone(QPointF(2, 3), QPointF(3, 3), true, 30.0);
    ASSERT_EQ(lone.count, 1);
    EXPECT_EQ(lone.point(0), QPointF(2, 3));
    EXPECT_EQ(EllipseDots({0, 0}, {0, 0}, {0, 0}, {0, 0}, 6.0).count(), 0);

    const double r = 30.0;
    const EllipseDots circle({-r, 0}, {r, 0}, {0, -r}, {0, r}, 6.0);
    // The spacing is a third of the size, here 2: a circumference of about 188.5 gives 94 dots.
    EXPECT_EQ(circle.count(), static_cast<int>(std::lround(2 * M_PI * r / 2.0)));
    const QPointF p = circle.point(0);
    EXPECT_NEAR(std::hypot(p.x(), p.y()), r, 1e-4);
}

} // namespace
} // namespace qov::measure
