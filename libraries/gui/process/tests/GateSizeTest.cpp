/*
 * Checks which lines a spectral strip shows and how a stored gate is adapted to the range a stream
 * can display. Ranges come from the stream description: velocities for pulsed-wave data, depths
 * for M data, and an empty result when the kind does not fit. validateGateSize combines such a
 * range with the stored gate, while the smaller helpers compare, clamp and rescale quantities that
 * may be in different units.
 */
#include "gui/process/offline/GateSize.h"
#include "gui/process/tests/Fixtures.h"

#include <gtest/gtest.h>

namespace qov::process {
namespace {

// Converts before comparing, because the two ends of one range can carry different units, such as
// m/s at the top and cm/s at the bottom.
double in(const Quantity& q, UnitType unit) {
    return q.valueIn(unit);
}

TEST(StripWindow, KeepsCursorOrNewestLineInTheMiddle) {
    // 25 frames of 10 lines, 1 ms per line: 250 lines.
    const ImageInfo info = test::pwInfo(64, 10, 1000);
    // Times are in nanoseconds. The start lies well above 0, which as a cursor time means that no
    // cursor is set.
    const std::uint64_t t0 = 5'000'000'000;
    const std::uint64_t last = t0 + 24 * 10 * 1'000'000ULL;
    // Without a cursor the window ends at the newest line: 250 - 100 = 150 is the first line
    // shown, and the marker is at position 100.
    EXPECT_EQ(stripWindowForTimes(100, info, t0, last, 0), std::make_pair(150, 100));
    EXPECT_EQ(stripWindowForTimes(100, info, t0, last, t0 + 40'000'000), std::make_pair(0, 40));
    EXPECT_EQ(stripWindowForTimes(100, info, t0, last, t0 + 120'000'000), std::make_pair(70, 50));
    EXPECT_EQ(stripWindowForTimes(100, info, t0, t0 + 7 * 10'000'000ULL, 0).first, 0); // 80 lines
    ImageInfo stopped = info;
    stopped.spectral->lrp = 0;
    // A zero lrp and an absent spectral part both give an empty window instead of an error.
    EXPECT_EQ(stripWindowForTimes(100, stopped, t0, last, 0), std::make_pair(0, 0));
    stopped.spectral.reset();
    EXPECT_EQ(stripWindowForTimes(100, stopped, t0, last, 0), std::make_pair(0, 0));
}

TEST(StripWindow, FramesOfAStreamWithoutASpectralPartTakeTheDefaultLinePeriod) {
    // An M stream describes no line period: its frames are 16 lines of 1 ms apart.
    const auto frames = test::spectralFrames(test::mapOf(test::mInfo()), 1, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].time() - frames[0].time(), 16'000'000u);
    EXPECT_EQ(frames[2].time() - frames[1].time(), 16'000'000u);
    // A Doppler stream keeps its own.
    const auto doppler = test::spectralFrames(test::mapOf(test::pwInfo(64, 10, 250)), 1, 2);
    // Ten lines of 250 µs make 2.5 ms between frames.
    EXPECT_EQ(doppler[1].time() - doppler[0].time(), 2'500'000u);
}

TEST(GateSize, VelocityAndDepthRanges) {
    const auto pw = test::mapOf(test::pwInfo());
    const auto range = velocityRange(pw->at(5), boost::none);
    ASSERT_TRUE(range);
    EXPECT_NEAR(in(range->top, UnitType::mPerS), 0.77, 1e-12);
    const auto centred = centredVelocityRange(*pw, boost::none);
    ASSERT_TRUE(centred);
    EXPECT_TRUE(centred->top.unit == UnitType::mPerS);
    // The centred range splits the full span of 0.77 m/s evenly around zero.
    EXPECT_NEAR(centred->top.value, 0.385, 1e-12);
    EXPECT_TRUE(centred->bottom.unit == UnitType::cmPerS);
    EXPECT_NEAR(centred->bottom.value, -38.5, 1e-9);
    // An angle of 60 degrees divides the velocity by its cosine: 0.77 / 0.5 = 1.54 m/s.
    EXPECT_NEAR(in(velocityRange(pw->at(5), 60.0)->top, UnitType::mPerS), 1.54, 1e-9);

    const auto m = test::mapOf(test::mInfo(512));
    const auto depth = depthRangeOf(*m);
    ASSERT_TRUE(depth);
    EXPECT_DOUBLE_EQ(depth->top.value, 0.0);
    EXPECT_NEAR(in(depth->bottom, UnitType::mm), 9.87525, 1e-9);
    EXPECT_FALSE(velocityRange(m->at(5), boost::none));
    EXPECT_FALSE(depthRangeOf(*pw));
    EXPECT_EQ(lineTiming(10, *pw), std::make_pair(10.0, 1.0));
    EXPECT_EQ(lineTiming(10, *m), std::make_pair(0.0, 0.0));
}

TEST(GateSize, StoredGatesFollowNewRanges) {
    const auto m = test::mapOf(test::mInfo(512)); // 0 … 9.875 mm
    GateSize small{Quantity(1.0, UnitType::mm), Quantity(3.0, UnitType::mm)};
    auto widened = validateGateSize(small, *m, boost::none);
    ASSERT_TRUE(widened);
    // A gate only 2 mm high is widened to 5 mm; the 3 cm gate below is cut at the deepest imaged
    // point instead.
    EXPECT_NEAR(in(widened->bottom, UnitType::mm) - in(widened->top, UnitType::mm), 5.0, 1e-9);
    GateSize tall{Quantity(0.0, UnitType::mm), Quantity(3.0, UnitType::cm)};
    auto cut = validateGateSize(tall, *m, boost::none);
    ASSERT_TRUE(cut);
    EXPECT_NEAR(in(cut->bottom, UnitType::mm), 9.87525, 1e-9);

    const auto pw = test::mapOf(test::pwInfo());
    const GateSize inverted{Quantity(-0.5, UnitType::mPerS), Quantity(50.0, UnitType::cmPerS)};
    const auto kept = validateGateSize(inverted, *pw, boost::none);
    ASSERT_TRUE(kept);
    // An upside-down gate stays upside down: its ends shrink to the available range without being
    // swapped.
    EXPECT_NEAR(in(kept->top, UnitType::mPerS), -0.385, 1e-9);
    EXPECT_NEAR(in(kept->bottom, UnitType::mPerS), 0.385, 1e-9);

    // Near the full range, or none stored: the full range.
    for (const OptionalGate& stored :
         {OptionalGate(), OptionalGate(GateSize{Quantity(0.39, UnitType::mPerS),
                                                Quantity(-0.38, UnitType::mPerS)})}) {
        const auto full = validateGateSize(stored, *pw, boost::none);
        ASSERT_TRUE(full);
        EXPECT_NEAR(in(full->top, UnitType::mPerS), 0.385, 1e-12);
        EXPECT_NEAR(in(full->bottom, UnitType::mPerS), -0.385, 1e-12);
    }
    // A shifted baseline keeps its place relative to the span.
    const GateSize shifted{Quantity(0.6, UnitType::mPerS), Quantity(-0.2, UnitType::mPerS)};
    const auto moved = followVelocityGate(shifted, centredVelocityRange(*pw, boost::none));
    ASSERT_TRUE(moved);
    // The span shrinks from 0.8 to 0.77 m/s, a factor of 0.9625, so 0.6 becomes 0.5775 and -0.2
    // becomes -0.1925.
    EXPECT_NEAR(moved->top.value, 0.5775, 1e-9);
    EXPECT_NEAR(moved->bottom.value, -0.1925, 1e-9);
    // A gate without height places no baseline.
    const GateSize flat{Quantity(0.1, UnitType::mPerS), Quantity(0.1, UnitType::mPerS)};
    EXPECT_NEAR(validateGateSize(flat, *pw, boost::none)->top.value, 0.385, 1e-12);
    // With no streams there is no range to fall back on, so the result is empty.
    EXPECT_FALSE(validateGateSize(flat, InfoMap(), boost::none));
}

TEST(GateSize, NearAndClamp) {
    // A difference of 4 % counts as near and 5 % does not. Two zeros are not near each other
    // although they are equal, so callers cannot use this as an equality test.
    EXPECT_TRUE(isNear(Quantity(1.04, UnitType::mm), Quantity(0.1, UnitType::cm)));
    EXPECT_FALSE(isNear(Quantity(1.05, UnitType::mm), Quantity(1.0, UnitType::mm)));
    EXPECT_FALSE(isNear(Quantity(0.0, UnitType::mm), Quantity(0.0, UnitType::mm)));
    // The comparison works across units: 5 mm lies below the lower limit of 1 cm and is raised to
    // it.
    EXPECT_EQ(clampQuantity(Quantity(5.0, UnitType::mm), Quantity(1.0, UnitType::cm),
                            Quantity(2.0, UnitType::cm)),
              Quantity(1.0, UnitType::cm));
}

} // namespace
} // namespace qov::process
