/*
 * Checks the arithmetic that places a colour box or a gate in the grid of scan lines and samples:
 * default placement, size limits, moving and resizing. The tests mostly run a table of cases
 * through one function and stream the inputs into the failure message, so that a failing row can
 * be told apart. They mostly use 128 lines spread over elements 0 to 127, where one line step
 * equals one element step, which keeps the expected numbers easy to derive by hand.
 */
#include "core/scanoverlay/RegionArithmetic.h"

#include "core/probe/Probe.h"
#include "core/scanoverlay/tests/ShapeChecks.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qov::prescan {

// GoogleTest prints a region through this operator when a comparison fails. It has to stay outside
// the unnamed namespace below, which argument-dependent lookup does not search.
std::ostream& operator<<(std::ostream& os, const ROI& r) {
    return os << "{" << r.startLine << ", " << r.endLine << ", " << r.startSample << ", "
              << r.endSample << "}";
}

namespace {

// At 20 MHz and 1540 m/s one sample covers 1540 / 20 / 2 = 38.5 µm of depth, the basis of the
// depths in the steered cases.
Metrics metricsOf(std::uint32_t lines, double firstElement = 0.0, double lastElement = 127.0) {
    Metrics m;
    m.lineDensity = lines;
    m.samplingRate = 20.0;
    m.firstElement = firstElement;
    m.lastElement = lastElement;
    m.vsound = 1540.0;
    return m;
}

// The end mirrors the start: 128 lines start at 128 / 4 = 32 and end at 127 − 32 = 95. Zero lines
// give 0 for both.
TEST(DefaultLines, MiddleHalfWithoutWrapping) {
    struct Case {
        std::int64_t lines;
        std::uint32_t start, end;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 0, 1}, Case{4, 1, 2}, Case{128, 32, 95}}) {
        EXPECT_EQ(defaultStartLine(c.lines), c.start) << c.lines;
        EXPECT_EQ(defaultEndLine(c.lines), c.end) << c.lines;
    }
}

// Over 127 elements a linear probe gets 128 / 2 = 64 lines and a curved one 128 / 3 = 42, rounded
// down. A span of one element gives 128 / 4 = 32, whichever way it runs; a span of two already
// gives the linear half again.
TEST(DefaultBoxLines, QuarterWhenLinesShareAnElementElseByProbeType) {
    struct Case {
        probe::Type type;
        double first, last;
        std::int64_t lines;
    };
    for (const Case& c :
         {Case{probe::Type::linear, 0, 127, 64}, Case{probe::Type::curved, 0, 127, 42},
          Case{probe::Type::curved, 10, 11, 32}, Case{probe::Type::linear, 11, 10, 32},
          Case{probe::Type::linear, 10, 12, 64}}) {
        EXPECT_EQ(defaultBoxLines(c.type, metricsOf(128, c.first, c.last)), c.lines)
            << c.first << " " << c.last;
    }
}

TEST(ConstrainColorBox, WidthAndHeightBetweenTheirLimitsInsideTheGrid) {
    struct Case {
        std::int64_t startLine, endLine, startSample, endSample;
        ROI expected;
    };
    // 128 lines: 32 to 95 lines wide; 100 to 600 of 1000 samples high.
    for (const Case& c : {
             Case{32, 96, 350, 650, {32, 96, 350, 650}},
             Case{40, 20, 100, 300, {40, 72, 100, 300}}, // end before start: start + lines / 4
             Case{120, 127, 0, 50, {95, 127, 0, 100}},
             Case{0, 127, 950, 999, {0, 95, 899, 999}},
             Case{-5, 10, -20, 2000, {0, 32, 0, 600}},
         }) {
        EXPECT_EQ(constrainColorBox(c.startLine, c.endLine, c.startSample, c.endSample,
                                    metricsOf(128), 100, 600, 1000),
                  c.expected)
            << c.startLine << " " << c.endLine << " " << c.startSample << " " << c.endSample;
    }
    // An empty grid gives an empty box, never a wrapped-around one.
    EXPECT_EQ(constrainColorBox(5, 9, 5, 9, metricsOf(0), 100, 600, 0), (ROI{0, 0, 0, 0}));
}

// The height is half the maximum, 600 / 2 = 300, centred in 1000 samples as 350 to 650. The 42
// lines of the curved probe start at (128 − 42) / 2 = 43.
TEST(DefaultColorBox, CentredOfDefaultWidth) {
    EXPECT_EQ(defaultColorBox(probeOf(probe::Type::linear), metricsOf(128), 100, 600, 1000, 0.0),
              (ROI{32, 96, 350, 650}));
    EXPECT_EQ(defaultColorBox(probeOf(probe::Type::curved), metricsOf(128), 100, 600, 1000, 0.0),
              (ROI{43, 85, 350, 650}));
    // The minimum height wins over half the maximum.
    EXPECT_EQ(defaultColorBox(probeOf(probe::Type::linear), metricsOf(128), 400, 600, 1000, 0.0),
              (ROI{32, 96, 300, 700}));
}

// Provisional: the steered shift follows the interim line offset.
TEST(DefaultColorBoxProvisional, ShiftedAlongTheSteeredLineThenConstrained) {
    // At sample 325 the line lies 12512.5 µm deep; lines are 300 µm apart.
    struct Case {
        double steer;
        ROI expected;
    };
    // At 20° the shift is 12512.5 × tan 20° / 300 = 15.2, so 15 lines: 32 to 96 becomes 47 to 111.
    // At 45° it is 42 lines; the end is cut from 138 to 127 while the start stays at 74, as the
    // remaining 53 lines exceed the minimum of 32.
    for (const Case& c : {Case{20.0, {47, 111, 350, 650}}, Case{-20.0, {17, 81, 350, 650}},
                          Case{45.0, {74, 127, 350, 650}}}) {
        EXPECT_EQ(
            defaultColorBox(probeOf(probe::Type::linear), metricsOf(128), 100, 600, 1000, c.steer),
            c.expected)
            << c.steer;
    }
    // A curved array is not shifted.
    EXPECT_EQ(defaultColorBox(probeOf(probe::Type::curved), metricsOf(128), 100, 600, 1000, 20.0),
              (ROI{43, 85, 350, 650}));
}

// The last sample is included, so 40 samples from 300 end at 339. A gate that would run out of the
// grid is moved back whole: 990 becomes 960.
TEST(GateRegion, OneLineInsideTheGrid) {
    EXPECT_EQ(gateRegion(128, 1000, 64, 300, 40), (ROI{64, 64, 300, 339}));
    EXPECT_EQ(gateRegion(128, 1000, 200, 990, 40), (ROI{127, 127, 960, 999}));
    EXPECT_EQ(gateRegion(128, 1000, -3, -5, 40), (ROI{0, 0, 0, 39}));
}

TEST(MoveRegion, KeepsItsSizeAndFlagsThePushAgainstTheBottom) {
    struct Case {
        ROI roi;
        QPointF delta;
        ROI expected;
        bool out;
    };
    const ROI roi{10, 41, 100, 199};
    // The moved start is rounded, not the delta: 10 − 0.5 = 9.5 gives 10, whereas a delta rounded
    // to −1 would give 9. The flag goes up when the start passes the deepest one, here 1000 − 100
    // = 900; the other three edges only stop the region.
    for (const Case& c : {
             Case{roi, {5.5, 20.4}, {16, 47, 120, 219}, false},
             Case{roi, {-0.5, 0.5}, {10, 41, 101, 200}, false}, // halves away from zero
             Case{roi, {200, 0}, {96, 127, 100, 199}, false},
             Case{roi, {-50, -300}, {0, 31, 0, 99}, false},
             Case{roi, {0, 900}, {10, 41, 900, 999}, true},
             Case{{10, 41, 0, 999}, {0, 5}, {10, 41, 0, 999}, false}, // deepest start is 0
         }) {
        bool out = false;
        // Both points carry the same offset (3, 7), so the result must depend on their difference
        // alone.
        EXPECT_EQ(moveRegion(128, 1000, c.roi, QPointF(3, 7), QPointF(3, 7) + c.delta, out),
                  c.expected)
            << c.delta.x() << " " << c.delta.y();
        EXPECT_EQ(out, c.out) << c.delta.x() << " " << c.delta.y();
    }
    // This small move raises no flag by itself, so a caller must clear the flag before the call to
    // learn about that move.
    bool out = true;
    moveRegion(128, 1000, roi, QPointF(), QPointF(1, 1), out);
    EXPECT_TRUE(out) << "a flag already set stays set";
}

TEST(ResizeSpan, SymmetricWithinLimitsThenTheRestOnOneSide) {
    struct Case {
        std::int64_t start, end;
        int side;
        double delta;
        std::int64_t newStart, newEnd;
    };
    // Sizes 10 to 80 within 0 … 99.
    for (const Case& c : {
             // Here the delta itself is rounded: 2.5 becomes 3 on both ends. In the last case the
             // end has room for 14 of the 20, giving 36 to 99, and side 1 sends the other 6 to the
             // start, 30. Side 0 sends the rest to the end.
             Case{40, 60, 0, 3, 37, 63}, Case{40, 60, 0, 2.5, 37, 63},
             Case{40, 60, 0, -30, 45, 55}, // shrinks to the minimum size
             Case{10, 60, 0, 30, 0, 80},   // stops at 0, the rest moves the end up to the max
             Case{10, 60, 1, 30, 0, 70},   // the start side has no room left
             Case{50, 85, 1, 20, 30, 99},  // stops at the last, the rest moves the start
         }) {
        EXPECT_EQ(resizeSpan(c.start, c.end, 10, 80, 100, c.side, c.delta),
                  std::make_pair(c.newStart, c.newEnd))
            << c.start << " " << c.end << " " << c.side << " " << c.delta;
    }
}

TEST(ResizeRegion, HandleAndFlipChooseTheDirectionAcross) {
    // 1 cm and 10 cm give 130 and 1299 samples.
    const ROI roi{40, 80, 200, 400};
    struct Case {
        bool flip;
        int handle;
        ROI expected;
    };
    // Dragging 10 lines to the left widens the box by 10 on each side or narrows it, depending on
    // the handle, and the flip swaps these roles. Narrowing to 50 to 70 would leave 20 lines, so
    // it stops at 128 / 4 = 32: 44 to 76.
    for (const Case& c : {Case{false, 0, {30, 90, 150, 450}}, Case{false, 1, {44, 76, 150, 450}},
                          Case{true, 1, {30, 90, 150, 450}}, Case{true, 2, {44, 76, 150, 450}}}) {
        EXPECT_EQ(resizeRegion(metricsOf(128), probeOf(probe::Type::linear), c.flip, 2000, roi,
                               QPointF(0, 0), QPointF(-10, 50), c.handle, 1.0, 10.0),
                  c.expected)
            << c.flip << " " << c.handle;
    }
    // Shrinking the samples stops at the minimum depth's count.
    EXPECT_EQ(resizeRegion(metricsOf(128), probeOf(probe::Type::linear), false, 2000, roi,
                           QPointF(0, 0), QPointF(0, -500), 0, 1.0, 10.0),
              (ROI{40, 80, 235, 365}));
}

} // namespace
} // namespace qov::prescan
