/*
 * Checks the shapes drawn for a region (outline, gate line, face line and steered line box) and
 * the conversions between depth, samples and pixels behind them. The expected points come from
 * pixel(), which asks the scan conversion for the place of one sample on one line, so the overlay
 * is held to the same geometry as the image. Region samples count from the probe face while
 * pixel() takes absolute samples, so lensSamples is added wherever the two meet.
 */
#include "core/scanoverlay/RoiShapes.h"

#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/scanoverlay/GateShapes.h"
#include "core/scanoverlay/tests/ShapeChecks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qov::prescan {
namespace {

// Line n sits on element n here, and the angles spread evenly from the first line to the last.
Metrics metricsOf(double firstAngle, double lastAngle) {
    Metrics m;
    m.lineDensity = 128;
    m.samplingRate = 20.0;
    m.firstAngle = firstAngle;
    m.lastAngle = lastAngle;
    m.firstElement = 0.0;
    m.lastElement = 127.0;
    m.vsound = 1540.0;
    return m;
}

/// Where the scan conversion puts absolute sample `sample` of line `line`, lines turned by
/// `steer`, in pixels.
QPointF pixel(const Probe& probe, const Metrics& m, double line, double sample, double steer,
              const QPointF& origin, double p) {
    // The divisor 127 is the number of steps between 128 lines and has to follow lineDensity in
    // metricsOf. A fractional line is allowed and falls between its neighbours.
    const double angle = m.firstAngle + steer + (m.lastAngle - m.firstAngle) / 127.0 * line;
    const double element = m.firstElement + (m.lastElement - m.firstElement) / 127.0 * line;
    // With the same sample as start and end the segment shrinks to a point, so its start is the
    // position wanted.
    const auto segment = scanconvert::lineSegmentAtAngle(
        probe::ScannerGeometry(probe), m.samplingRate, angle, element, sample, sample, m.vsound);
    return (segment.start - origin) / p;
}

// The samples count from the face: 1 mm of lens is 2 × 1000 / 1540 × 20 samples.
constexpr double lensSamples = 2.0 * 1000.0 / 1540.0 * 20.0;

TEST(RoiOutline, SteeredRegionFromTheFace) {
    const QPointF origin(-20000, -500);
    const ROI roi{10, 100, 50, 400};
    for (const auto& probe : {probeOf(probe::Type::linear, 0), probeOf(probe::Type::curved, 40)}) {
        const Metrics m =
            probe.geometry.type == probe::Type::curved ? metricsOf(-30, 30) : metricsOf(0, 0);
        const double steer = probe.geometry.type == probe::Type::curved ? 0.0 : 15.0;
        const auto points = roiOutline(probe, m, roi, origin, 32, steer, 100.0);
        ASSERT_EQ(points.size(), 64);
        const double top = 50 + lensSamples;
        const double bottom = 400 + lensSamples;
        expectNear(points[0], pixel(probe, m, 10, top, steer, origin, 100.0));
        expectNear(points[63], pixel(probe, m, 10, bottom, steer, origin, 100.0));
        expectNear(points[31], pixel(probe, m, 100, top, steer, origin, 100.0));
        expectNear(points[32], pixel(probe, m, 100, bottom, steer, origin, 100.0));
        expectNear(points[12], pixel(probe, m, 10 + 90.0 * 12 / 31, top, steer, origin, 100.0));
    }
    // An edge needs two points to have a step between them, so a count of one or less gives an
    // empty outline.
    for (const int count : {1, 0, -3}) {
        EXPECT_TRUE(roiOutline(probeOf(probe::Type::linear, 0), metricsOf(0, 0), roi, origin, count,
                               0.0, 100.0)
                        .empty())
            << count;
    }
}

TEST(RoiLines, FirstLineOverTheRegionAndFaceLineFromTheSkin) {
    const Probe probe = probeOf(probe::Type::linear, 0);
    const Metrics m = metricsOf(0, 0);
    const ROI roi{64, 64, 200, 260};
    const QLineF gate = roiFirstLine(probe, m, roi, QPointF(), 20.0, 100.0);
    expectNear(gate.p1(), pixel(probe, m, 64, 200 + lensSamples, 20.0, QPointF(), 100.0));
    expectNear(gate.p2(), pixel(probe, m, 64, 260 + lensSamples, 20.0, QPointF(), 100.0));

    // Steered 20°: the face line leans by that angle and is 400 samples long.
    const QLineF face = roiFaceLine(probe, m, roi, 400.0, QPointF(), 20.0, 100.0);
    expectNear(face.p1(), pixel(probe, m, 64, lensSamples, 20.0, QPointF(), 100.0));
    // 400 samples at 20 MHz last 20 µs; there and back at 1540 m/s that is 15400 µm, or 154 pixels
    // of 100 µm.
    EXPECT_NEAR(face.length(), 400.0 / 20.0 * 1540.0 / 2.0 / 100.0, 1e-9);
    EXPECT_NEAR(std::atan2(std::abs(face.dx()), face.dy()) * 180.0 / M_PI, 20.0, 1e-9);
}

TEST(PointToLineSample, InvertsTheSteeredLines) {
    for (const auto& probe : {probeOf(probe::Type::linear, 0), probeOf(probe::Type::curved, 40)}) {
        const Metrics m =
            probe.geometry.type == probe::Type::curved ? metricsOf(-30, 30) : metricsOf(0, 0);
        // A pixel size of 1 and an origin at zero leave the point in µm, as pointToLineSample
        // takes it. No lensSamples are added, since the sample it returns is absolute.
        const QPointF at = pixel(probe, m, 40.0, 300.0, 10.0, QPointF(), 1.0);
        const Point p = pointToLineSample(probe, m, at, 10.0);
        EXPECT_NEAR(p.line, 40.0, 1e-6);
        EXPECT_NEAR(p.sample, 300.0, 1e-6);
    }
}

// One image under key 0, whose sample count and rate together fix the depth the steered line has
// to reach.
InfoMap centreOnly(std::uint32_t samples, double samplingRate) {
    ImageInfo info;
    info.type = DataType::bPreScan;
    info.size = {samples, 128, 1};
    info.samplingRate = samplingRate;
    info.lines = {{0.0, 0.0, 0.0}, {127.0, 127.0, 0.0}};
    return InfoMap{{0, info}};
}

TEST(SteeredLineSamples, TheCentreDepthAlongTheSteeredLine) {
    const InfoMap infos = centreOnly(1000, 40.0);
    struct Case {
        double fs;
        double steer;
        std::int32_t samples;
    };
    // 1000 samples at 40 MHz are 500 at 20 MHz. A line steered by 60° needs 500 / cos 60° = 1000
    // to reach the same depth, and the sign of the angle makes no difference.
    for (const Case& c : {Case{20.0, 0.0, 500}, Case{20.0, 60.0, 1000}, Case{20.0, -60.0, 1000},
                          Case{8.0, 0.0, 200}, Case{0.03, 0.0, 1} /* 0.75 rounds up */}) {
        EXPECT_EQ(steeredLineSamples(infos, c.fs, c.steer), c.samples) << c.fs << " " << c.steer;
    }
    EXPECT_THROW(steeredLineSamples(InfoMap{}, 20.0, 0.0), std::runtime_error);
}

TEST(SamplesForDepth, HalfTheDepthPlusTheAdapterSagRoundedUp) {
    const Metrics m = metricsOf(0, 0);
    // 4 cm: 2 × 20000 µm / 1540 × 20 = 519.48…
    EXPECT_EQ(samplesForDepth(probeOf(probe::Type::linear, 0), m, 4.0), 520);
    EXPECT_EQ(samplesForDepth(probeOf(probe::Type::linear, 0), m, 0.0), 0);
    Probe adapted = probeOf(probe::Type::curved, 40);
    // Half of the 48 mm enters the sag as 24 mm. Added to half of the 4 cm it makes 28 mm, or
    // 727.3 samples, rounded up to 728.
    adapted.adapter = probe::Adapter{probe::AdapterType::linear, 2.0, 48.0};
    // Sag 40 − √(40² − 24²) = 8 mm.
    EXPECT_EQ(samplesForDepth(adapted, m, 4.0),
              static_cast<std::int32_t>(std::ceil(2.0 * 28000.0 / 1540.0 * 20.0)));
}

TEST(SteeredLineBox, BoxAroundTheSteeredFaceLine) {
    const Probe probe = probeOf(probe::Type::linear, 0);
    const Metrics m = metricsOf(0, 0);
    const ROI roi{64, 64, 200, 260};
    const InfoMap infos = centreOnly(1000, 40.0);
    // The box must equal the one built step by step from the face line, with the sample count
    // worked out from the image information instead of passed in.
    const QPolygonF box = steeredLineBox(probe, m, infos, roi, QPointF(), 60.0, 100.0, 8.0);
    // At 60° the line reaching the centre depth is 1000 samples at 20 MHz.
    const QPolygonF expected =
        segmentBox(roiFaceLine(probe, m, roi, 1000.0, QPointF(), 60.0, 100.0), 8.0);
    // ASSERT ends the test on a wrong size, before the loop could index past the end.
    ASSERT_EQ(box.size(), 5);
    for (int i = 0; i < 5; ++i) {
        expectNear(box[i], expected[i]);
    }
}

} // namespace
} // namespace qov::prescan
