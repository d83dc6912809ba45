/*
 * Tests the controls that connect GUI state to parameters: rectangle, region, scan conversion and
 * steering. Each registers itself with a Watchers in its constructor, and linking that Watchers to
 * a collection makes them read and write there. The tests then drive both directions, either
 * through a control's setters or by changing parameters and calling evaluate() on the assignments.
 * Signal spies count how often a change is announced, and values planted in the collection reveal
 * unwanted writes.
 */
#include "core/parameter/Collection.h"
#include "core/parameter/Info.h"
#include "gui/parameter/RectControl.h"
#include "gui/parameter/RoiControl.h"
#include "gui/parameter/ScanConvertNotify.h"
#include "gui/parameter/SteerControl.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace qov::parameter {
namespace {

using test::CountingCollection;

TEST(RectControl, RoundsAndWritesItsRectangle) {
    Watchers holder;
    RectControl control(holder, "b/color ");
    CountingCollection c;
    control.setRect(5, 6, 7, 8); // before the link: kept, nothing to write to
    holder.link(c.collection);
    EXPECT_EQ(c.number("b/color x"), 5.0);
    EXPECT_EQ(c.number("b/color height"), 8.0);

    // The input is fractional and the expected output whole, so each row states the rounding of
    // four numbers.
    struct Case {
        QRectF in;
        Rect out;
    };
    // Halves go up, also below zero: -0.5 becomes 0 and -1.5 becomes -1, where std::round would
    // give -1 and -2. Width and height are rounded by themselves and not taken from rounded edges:
    // the height 2.5 becomes 3, although the edges 1.5 and 4.0 would round to 2 and 4 and leave 2.
    for (const Case& each : {Case{QRectF(-0.5, 1.5, 10.4, 2.5), Rect{0, 2, 10, 3}},
                             Case{QRectF(-1.5, -2.6, 0.49, 0.5), Rect{-1, -3, 0, 1}}}) {
        control.setRect(each.in);
        EXPECT_EQ(control.rect(), each.out) << each.in.x();
        EXPECT_EQ(c.number("b/color x"), each.out.x);
        EXPECT_EQ(c.number("b/color y"), each.out.y);
        EXPECT_EQ(c.number("b/color width"), each.out.width);
        EXPECT_EQ(c.number("b/color height"), each.out.height);
    }

    // A QRect built from two points includes both corners, so the width is 109 - 10 + 1 = 100 and
    // the height 219 - 20 + 1 = 200.
    control.setRect(QRect(QPoint(10, 20), QPoint(109, 219)));
    EXPECT_EQ(control.rect(), (Rect{10, 20, 100, 200}));

    // An unchanged rectangle is not written again.
    c["b/color width"]->setValue(Quantity(1.0));
    control.setRect(10, 20, 100, 200);
    EXPECT_EQ(c.number("b/color width"), 1.0);
}

// The Watchers shares ownership of the producers registered with it, so this one outlives its
// control. Evaluating it afterwards must not reach into the destroyed control; zeros replace the 3
// written before.
TEST(RectControl, LeftBehindProducerWritesZeros) {
    Watchers holder;
    CountingCollection c;
    {
        RectControl control(holder, "b/color ");
        holder.link(c.collection);
        control.setRect(1, 2, 3, 4);
    }
    holder.assignments()->evaluate();
    EXPECT_EQ(c.number("b/color width"), 0.0);
}

// The sampling rate is the one field that varies, so two results differ in exactly that value.
prescan::Metrics metrics(double rate) {
    return prescan::Metrics{128, rate, -45.0, 45.0, 0.0, 127.0, 1540.0};
}

// Stores each field under the "pw " prefix, with a unit where it has one, so that a control with
// that prefix can read back an equal Metrics.
void writeMetrics(CountingCollection& c, const prescan::Metrics& m) {
    c["pw line density"]->setValue(Quantity(m.lineDensity));
    c["pw sampling rate"]->setValue(Quantity(m.samplingRate, UnitType::MHz));
    c["pw first angle"]->setValue(Quantity(m.firstAngle, UnitType::degrees));
    c["pw last angle"]->setValue(Quantity(m.lastAngle, UnitType::degrees));
    c["pw first element"]->setValue(Quantity(m.firstElement));
    c["pw last element"]->setValue(Quantity(m.lastElement));
    c["pw vsound"]->setValue(Quantity(m.vsound, UnitType::mPerS));
}

// The region belongs to the control and not to the collection, so linking a new collection clears
// it instead of carrying it over.
TEST(RoiControl, WritesItsRegionWhileActiveAndDropsItOnANewCollection) {
    Watchers holder;
    RoiControl control(holder, "pw ");
    QSignalSpy roiChanged(&control, &RoiControl::roiChanged);
    CountingCollection c;
    holder.link(c.collection);
    EXPECT_TRUE(c.empty("pw start line")) << "no region, nothing written";

    const prescan::ROI region{1, 2, 3, 4};
    control.setRoi(region);
    control.setRoi(region);
    EXPECT_EQ(roiChanged.count(), 1);
    EXPECT_EQ(c.number("pw start line"), 1.0);
    EXPECT_EQ(c.number("pw end sample"), 4.0);

    control.setActive(false);
    control.setRoi(prescan::ROI{5, 6, 7, 8});
    EXPECT_EQ(c.number("pw start line"), 1.0) << "inactive: kept, not written";
    control.setActive(true);
    EXPECT_EQ(c.number("pw start line"), 5.0);

    CountingCollection next;
    holder.link(next.collection);
    EXPECT_FALSE(control.roi());
    // The three signals are the first region, the second one set while inactive, and the loss of
    // the region at the new link. Setting an equal region and switching activity add none.
    EXPECT_EQ(roiChanged.count(), 3);
    EXPECT_TRUE(next.empty("pw start line"));
}

// Evaluation can run many times over unchanged parameters, so the control compares the metrics it
// reads with those it holds and signals when they differ.
TEST(RoiControl, SignalsOnlyNewMetrics) {
    Watchers holder;
    RoiControl control(holder, "pw ");
    QSignalSpy changed(&control, &RoiControl::metricsChanged);
    CountingCollection c;
    writeMetrics(c, metrics(20.0));
    holder.link(c.collection); // evaluated twice while linking
    ASSERT_TRUE(control.metrics());
    EXPECT_EQ(*control.metrics(), metrics(20.0));
    EXPECT_EQ(changed.count(), 1);

    holder.assignments()->evaluate();
    EXPECT_EQ(changed.count(), 1);
    writeMetrics(c, metrics(40.0));
    holder.assignments()->evaluate();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(control.metrics()->samplingRate, 40.0);
}

// The origin is compared with a tolerance and the pixel size exactly. The steps build on each
// other, since each is compared with the state the earlier ones left.
TEST(ScanConvertNotify, SignalsRealChangesOnly) {
    Watchers holder;
    ScanConvertNotify notify(holder);
    QSignalSpy changed(&notify, &ScanConvertNotify::scanConvertChanged);
    CountingCollection c;
    const auto write = [&](double pixel, double x, double y) {
        c["pixel size"]->setValue(Quantity(pixel, UnitType::um));
        c["origin x"]->setValue(Quantity(x, UnitType::um));
        c["origin y"]->setValue(Quantity(y, UnitType::um));
        holder.assignments()->evaluate();
    };
    holder.link(c.collection);
    struct Step {
        double pixel, x, y;
        int emitted;
    };
    // The last number in a row is the running total of signals, not the count for that step. The
    // first row expects 0, so a pixel size of 1 with an origin at zero must match what the
    // notifier starts with.
    const Step steps[] = {
        {1.0, 1e-13, 0.0, 0},                               // near zero equals zero
        {1.0, 1.0, 0.0, 1},                                 // a real move
        {1.0, 1.0 + 1e-13, 0.0, 1},                         // relative 1e-12 is equal
        {std::nextafter(1.0, 2.0), 1.0 + 1e-13, 0.0, 2},    // the pixel size is exact
        {std::nextafter(1.0, 2.0), 1.0 + 1e-13, 1e-11, 3}}; // 1e-11 from zero is not zero
    for (const Step& s : steps) {
        write(s.pixel, s.x, s.y);
        EXPECT_EQ(changed.count(), s.emitted) << s.x << " " << s.y;
    }
    EXPECT_EQ(notify.scanConvert().originY, 1e-11);
}

// Gives the steer parameter a range and a value of 0 and links a control to it, all within the
// constructor. A bound or step passed as none is left out of the definition.
struct SteerFixture {
    SteerFixture(boost::optional<double> min, boost::optional<double> max,
                 boost::optional<double> step)
        : definition{"b steer", "steering", UnitType::degrees, min, max, step} {
        // Range and value are set before the link, because linking is when the control reads them.
        c["b steer"]->setInfo(&definition);
        c["b steer"]->setValue(Quantity(0.0, UnitType::degrees));
        holder.link(c.collection);
    }

    // The parameter is given this object's address. Being the first member, it is destroyed after
    // the collection. The holder likewise has to precede the control, which registers with it.
    Info definition;
    Watchers holder;
    SteerControl control{holder, "b "};
    CountingCollection c;
};

// Steps are counted from -20. For 7.4 that is 27.4 / 5 = 5.48, rounded to 5 steps, giving 5; for
// 7.5 it is 5.5, rounded to 6, giving 10. For -23 rounding gives -25, which the clamp then lifts
// to -20.
TEST(SteerControl, ConstrainsToStepsCountedFromTheMinimum) {
    SteerFixture f(-20.0, 20.0, 5.0);
    EXPECT_TRUE(f.control.canModify());
    struct Case {
        double in, out;
    };
    for (const Case& each : {Case{7.4, 5.0}, Case{7.5, 10.0}, Case{-7.5, -5.0}, Case{-23.0, -20.0},
                             Case{30.0, 20.0}, Case{-2.4, 0.0}}) {
        EXPECT_EQ(f.control.constrain(each.in), each.out) << each.in;
    }
    QSignalSpy angles(&f.control, &SteerControl::angleDegreesChanged);
    f.control.setAngleDegrees(7.4);
    // 26 / 5 = 5.2 rounds to 5 steps, the same angle as before, so no second signal follows.
    f.control.setAngleDegrees(6.0); // also 5
    ASSERT_EQ(angles.count(), 1);
    EXPECT_EQ(angles.at(0).at(0).toDouble(), 5.0);
    EXPECT_EQ(f.c.number("b steer"), 5.0);
}

// An unusable step switches off rounding but not the bounds: 7.4 stays as it is, while -21 is
// still raised to -20.
TEST(SteerControl, StepsThatAreNotPositiveAndFiniteAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double step : {0.0, -5.0, nan, std::numeric_limits<double>::infinity()}) {
        SteerFixture f(-20.0, 20.0, step);
        EXPECT_EQ(f.control.constrain(7.4), 7.4) << step;
        EXPECT_EQ(f.control.constrain(-21.0), -20.0) << step;
    }
    SteerFixture f(-20.0, 20.0, 5.0);
    EXPECT_TRUE(std::isnan(f.control.constrain(nan)));
}

// A single bound is enough to clamp, 12 to 10, but canModify needs both.
TEST(SteerControl, OnlyAMaximumClampsButCannotModify) {
    SteerFixture f(boost::none, 10.0, boost::none);
    EXPECT_FALSE(f.control.canModify());
    f.control.setAngleDegrees(12.0);
    EXPECT_EQ(f.control.angleDegrees(), 10.0);
}

// The signal reports the control's own angle, so it is emitted while inactive too; just the write
// is held back until setActive(true). With no bounds and no step, 12 passes unchanged.
TEST(SteerControl, InactiveKeepsTheAngleWithoutWriting) {
    SteerFixture f(boost::none, boost::none, boost::none);
    QSignalSpy angles(&f.control, &SteerControl::angleDegreesChanged);
    f.control.setActive(false);
    f.control.setAngleDegrees(12.0);
    EXPECT_EQ(angles.count(), 1);
    EXPECT_EQ(f.c.number("b steer"), 0.0);
    f.control.setActive(true);
    EXPECT_EQ(f.c.number("b steer"), 12.0);
}

// At the link the control adopts the stored 12 as 32 / 5 = 6.4, rounded to 6 steps from -20, which
// is 10, and writes that back to the collection.
TEST(SteerControl, TakesTheCollectionsAngleConstrainedAndFollowsItsRange) {
    Info definition{"b steer", "steering", UnitType::degrees, -20.0, 20.0, 5.0};
    CountingCollection c;
    c["b steer"]->setInfo(&definition);
    c["b steer"]->setValue(Quantity(12.0, UnitType::degrees));
    Watchers holder;
    SteerControl control(holder, "b ");
    QSignalSpy angles(&control, &SteerControl::angleDegreesChanged);
    QSignalSpy can(&control, &SteerControl::canModifyChanged);
    holder.link(c.collection);
    EXPECT_EQ(control.angleDegrees(), 10.0);
    EXPECT_EQ(c.number("b steer"), 10.0);
    EXPECT_EQ(can.count(), 1);

    // A narrower range re-constrains the angle, signals it and writes it.
    Info narrow{"b steer", "steering", UnitType::degrees, -5.0, 5.0, 5.0};
    c["b steer"]->setInfo(&narrow);
    holder.assignments()->evaluate();
    // The held 10 is 3 steps above the new minimum of -5 and so stays 10 after rounding; the new
    // maximum then cuts it to 5.
    EXPECT_EQ(control.angleDegrees(), 5.0);
    EXPECT_EQ(c.number("b steer"), 5.0);
    // The spy existed before the link, so this total covers the adoption of 10 as well as the
    // narrowing to 5: one signal for both.
    EXPECT_EQ(angles.count(), 1);
    // The narrower range still has both bounds, so canModify stays true and is not announced
    // again.
    EXPECT_EQ(can.count(), 1);
}

} // namespace
} // namespace qov::parameter
