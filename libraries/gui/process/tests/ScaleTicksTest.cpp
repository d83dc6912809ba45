/*
 * Checks the arithmetic that places rulers and measurements on a picture. The tick functions write
 * pixel positions and end labels into variables passed by reference, and the tests reuse these
 * across calls, so each call has to replace what the last one left. The unit and view tests cover
 * the overlay's base size and the mapping from physical points to pixels.
 */
#include "gui/process/overlay/ScaleTicks.h"
#include "gui/process/overlay/OverlayUnit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::process {
namespace {

TEST(ScaleTicks, DepthEveryTenMillimetresEveryFifthLarge) {
    Ticks small, medium, large;
    boost::optional<ScaleLabel> top, bottom;
    // 100 µm per pixel, E 40: l = 4, l / k = 0.4.
    calcDepthTicks(small, medium, large, top, bottom, DepthView{100, 0, 0}, 40, 1000, 100000);
    // 10 mm are 10000 / 100 = 100 pixels here, and no finer ticks are made between them.
    EXPECT_TRUE(small.empty());
    // The 1000 rows show 100 mm, with a large tick every 50 mm.
    EXPECT_EQ(large, (Ticks{0, 500, 1000}));
    // Tens from 0 to 100 mm make 11 ticks; the three large ones are not repeated here, which
    // leaves 8.
    EXPECT_EQ(medium.size(), 8u);
    EXPECT_DOUBLE_EQ(medium.front(), 100);
    EXPECT_FALSE(top); // view top at 0
    ASSERT_TRUE(bottom);
    EXPECT_DOUBLE_EQ(bottom->y, 1000);
    EXPECT_EQ(bottom->value, Quantity(10, UnitType::cm));

    // A view starting at 12 mm: a top label, ticks from 20 mm.
    calcDepthTicks(small, medium, large, top, bottom, DepthView{100, 0, 12000}, 40, 500, 100000);
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->y, 0);
    EXPECT_EQ(top->value, Quantity(1.2, UnitType::cm));
    // The first ten inside the view is 20 mm: (20000 - 12000) / 100 = 80.
    EXPECT_DOUBLE_EQ(medium.front(), 80);
    EXPECT_DOUBLE_EQ(bottom->y, 500); // bottom edge at 62 mm, above the imaged 100 mm
    EXPECT_EQ(bottom->value, Quantity(6.2, UnitType::cm));

    // Fine pixels give millimetre ticks: small between the tens.
    calcDepthTicks(small, medium, large, top, bottom, DepthView{10, 0, 0}, 20, 2000, 20000);
    // 1 mm is 100 pixels and the view ends at 20 mm. Of the 21 millimetre ticks, 0 is large, 10
    // and 20 are medium, and 18 stay small.
    EXPECT_EQ(small.size(), 18u);
    EXPECT_EQ(medium, (Ticks{1000, 2000}));
    EXPECT_EQ(large, (Ticks{0}));
}

// Extreme scales must end with empty lists rather than a huge number of ticks. This covers the
// depth, time and velocity rulers.
TEST(ScaleTicks, RulerNeedingMoreTicksThanPixelsGetsNone) {
    Ticks small, medium, large;
    boost::optional<ScaleLabel> top, bottom;
    calcDepthTicks(small, medium, large, top, bottom, DepthView{1, 0, 0}, 1, 100, 1e12);
    EXPECT_TRUE(small.empty() && medium.empty() && large.empty());

    // 100 pixels of 1e12 ms each span 1e11 seconds, so even whole seconds would far outnumber the
    // pixels.
    calcTimeTicks(small, large, SpectralView{0, 1e12}, 10, 100);
    EXPECT_TRUE(small.empty() && large.empty());

    double baseline = 0;
    boost::optional<ScaleLabel> low, high;
    calcVelocityTicks(small, medium, large, low, high, baseline,
                      GateInfo{Quantity(1e12, UnitType::cmPerS), Quantity(-1e12, UnitType::cmPerS)},
                      1000, 100);
    EXPECT_TRUE(small.empty() && medium.empty() && large.empty());
}

TEST(ScaleTicks, Velocity) {
    Ticks small, medium, large;
    boost::optional<ScaleLabel> low, high;
    double baseline = 0;
    // 60 cm/s over 200 px: 0.3 cm/s per pixel, l = 4: steps of 10.
    calcVelocityTicks(small, medium, large, low, high, baseline,
                      GateInfo{Quantity(40, UnitType::cmPerS), Quantity(-20, UnitType::cmPerS)}, 40,
                      200);
    // Zero lies 20 cm/s above the bottom edge: 20 / 0.3 is about 66.7 pixels, which puts the
    // baseline near 133.3.
    EXPECT_NEAR(baseline, 200 - 20 / 0.3, 1e-9);
    // Tens from -20 to 40 make 7 ticks; zero is the large one and 6 remain.
    EXPECT_EQ(medium.size(), 6u);
    ASSERT_EQ(large.size(), 1u); // 0 cm/s
    EXPECT_NEAR(large[0], baseline, 1e-9);
    EXPECT_TRUE(small.empty());
    ASSERT_TRUE(low && high);
    EXPECT_EQ(low->value, Quantity(-20, UnitType::cmPerS));
    // Pixel rows count downwards, so the low end sits at the full height and the high end at 0.
    EXPECT_NEAR(low->y, 200, 1e-9);
    EXPECT_EQ(high->value, Quantity(40, UnitType::cmPerS));
    EXPECT_NEAR(high->y, 0, 1e-9);

    // An inverted gate: values grow downwards, the labels carry the turned signs.
    calcVelocityTicks(small, medium, large, low, high, baseline,
                      GateInfo{Quantity(-20, UnitType::cmPerS), Quantity(40, UnitType::cmPerS)}, 40,
                      200);
    // The high label takes the gate's first value and the low label its second, whichever is
    // greater.
    EXPECT_EQ(low->value, Quantity(40, UnitType::cmPerS));
    EXPECT_EQ(high->value, Quantity(-20, UnitType::cmPerS));
}

TEST(ScaleTicks, Time) {
    Ticks small, large;
    // 1 ms per pixel: 100 px per 100 ms, l = 4: tenth-second ticks, every tenth large.
    calcTimeTicks(small, large, SpectralView{0, 1}, 40, 1000);
    // 1000 pixels cover one second, so both ends are whole seconds and the 9 tenths between them
    // are small.
    EXPECT_EQ(large, (Ticks{0, 1000}));
    EXPECT_EQ(small.size(), 9u);
    EXPECT_DOUBLE_EQ(small.front(), 100);
    // Coarse pixels (5 px per 100 ms): only whole seconds, from the first after the start.
    calcTimeTicks(small, large, SpectralView{250, 20}, 40, 1000);
    EXPECT_TRUE(small.empty());
    // The view runs from 0.25 s to 20.25 s and so holds the seconds 1 to 20.
    ASSERT_EQ(large.size(), 20u);
    // The first whole second is 750 ms after the start: 750 / 20 = 37.5. Each further second adds
    // 1000 / 20 = 50 pixels.
    EXPECT_DOUBLE_EQ(large[0], 37.5);
    EXPECT_DOUBLE_EQ(large[1], 87.5);
}

TEST(OverlayUnit, UnitAndView) {
    exam::Device device{2.0, 1080, 1920};
    // m is the shorter side: 1080 / 12 = 90, while 12.5 * 2 gives just 25. The second number of
    // the pair is that 25.
    EXPECT_EQ(overlayUnit(device), std::make_pair(90.0, 25.0)); // m / 12 wins over 12.5 d
    device.pixelsPerMM = 10;
    // 12.5 * 10 = 125 lies between m / 12 = 90 and m / 7, about 154, so it is used as it is.
    EXPECT_DOUBLE_EQ(overlayUnit(device).first, 125); // 12.5 d below m / 7
    const auto scaled = overlayUnit(device, 540, QRect(0, 0, 1080, 100));
    // A size of 540 is half the device's 1080, which halves the unit of 125.
    EXPECT_DOUBLE_EQ(scaled[0], 62.5);
    EXPECT_DOUBLE_EQ(scaled[1], 1080);

    exam::Context context;
    context.viewport = {0, 0, 200, 100};
    context.view = exam::ViewSettings{Flip::none, ViewPort{10000, 60000, 0}, 150};
    const BView view = calcBColorView(context, device, QSize(400, 200));
    // The depth of 50000 over 200 rows gives 250 per pixel, so 400 columns are 100000 wide. The
    // origin is half of that to the left, which puts zero in the middle.
    EXPECT_DOUBLE_EQ(view.originX, -50000);
    EXPECT_DOUBLE_EQ(view.originY, 10000);
    EXPECT_DOUBLE_EQ(view.width, 100000);
    EXPECT_DOUBLE_EQ(view.pixelSize, 250);
    EXPECT_TRUE(view.corner);

    // A view whose end lies above its start gives width 0, not a negative one.
    context.view->viewPort = ViewPort{60000, 10000, 0};
    EXPECT_DOUBLE_EQ(calcBColorView(context, device, QSize(400, 200)).width, 0);
}

TEST(OverlayUnit, ScalingMirrorsAndRejectsOtherContexts) {
    const exam::Device device{2.0, 1080, 1920};
    exam::Context context;
    context.viewport = {0, 0, 200, 100};
    context.view = exam::ViewSettings{Flip::none, ViewPort{0, 50000, 0}, 0.0};
    const measure::PhysicalPoint point{Quantity(0, UnitType::mm), Quantity(10, UnitType::mm)};
    // One pixel is 50000 / 200 = 250 µm, so 10 mm down is row 40. Lateral zero is the centre
    // column 200.
    EXPECT_EQ(calcScaling(context, device, QSize(400, 200))(point), QPointF(200, 40));
    context.view->flip = Flip::both;
    // Mirroring turns row 40 into 200 - 40 = 160; the centre column maps onto itself.
    EXPECT_EQ(calcScaling(context, device, QSize(400, 200))(point), QPointF(200, 160));
    context.view->flip = Flip::horizontal;
    const measure::PhysicalPoint left{Quantity(-10, UnitType::mm), Quantity(0, UnitType::mm)};
    // 10 mm to the left is column 160, which mirrors to 400 - 160 = 240.
    EXPECT_EQ(calcScaling(context, device, QSize(400, 200))(left), QPointF(240, 0));

    context.context = ContextType::vibro;
    // The inner catch checks the text and throws again, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        try { calcScaling(context, device, QSize(4, 4)); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Units unknown for vibro context");
            throw;
        },
        std::runtime_error);
    // A number with no known context type is reported as that number.
    context.context = static_cast<ContextType>(5);
    EXPECT_THROW(
        try { calcScaling(context, device, QSize(4, 4)); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown context type 5");
            throw;
        },
        std::runtime_error);
}

} // namespace
} // namespace qov::process
