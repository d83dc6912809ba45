/*
 * Checks the geometry in three ways: against samplePosition(), by a round trip from a position
 * back to its line and sample, and against figures worked out by hand from an arc. makeProbe() and
 * makeInfo() serve the first two with 129 elements and samples of 19.25 µm. sampleArray() and
 * arcImage() serve the third with a larger curved array whose samples are 100 µm, so that depths
 * turn into round sample counts. The tests share no state and can run in any order.
 */
#include "core/scanconvert/ScanGeometry.h"
#include "core/probe/Probe.h"
#include "core/sequence/Depth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qov::scanconvert {
namespace {

// Pitch is in µm, but radius and lens are in mm. Elements 0 to 128 put the centre on element 64,
// so on the linear probe x = (element − 64) × 300.
Probe makeProbe(probe::Type type, double radius) {
    Probe p;
    p.geometry.type = type;
    p.geometry.elements = 129;
    p.geometry.pitch = 300.0;
    p.geometry.radius = radius;
    p.geometry.lensthickness = 1.0;
    return p;
}

ImageInfo makeInfo(double angle = 0.0) {
    ImageInfo info;
    info.size = {512, 129, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 40.0;
    info.delaySamples = 10.0;
    info.vsound = 1540.0;
    // Two entries stand for all 129 lines: elements and angles are interpolated between them,
    // which puts line n on element n.
    info.lines = {{0.0, 0.0, angle}, {128.0, 128.0, angle}};
    return info;
}

TEST(ScanGeometry, UnsteeredLinearSampleLiesBelowItsElement) {
    const probe::ScannerGeometry g(makeProbe(probe::Type::linear, 0.0));
    const ImageInfo info = makeInfo();
    // x = −32 × 300 = −9600 µm and y = 110 × 19.25 − 1000 = 1117.5 µm, with the 10 samples of
    // delay counted and the 1 mm lens taken off.
    const QPointF p = samplePosition(g, info, 32.0, 100.0);
    EXPECT_DOUBLE_EQ(p.x(), (32.0 - 64.0) * 300.0);
    EXPECT_DOUBLE_EQ(p.y(), sequence::samplesToDepth(110.0, 40.0, 1540.0) - 1000.0);
    EXPECT_EQ(prescanToPhysical(g, info, 32.0, 100.0), p);
}

TEST(ScanGeometry, LinearOutlineUsesRegionOfInterestAndDepthLimit) {
    const probe::ScannerGeometry g(makeProbe(probe::Type::linear, 0.0));
    ImageInfo info = makeInfo();
    const QRectF whole = regionOutline(g, info, 0.0);
    EXPECT_DOUBLE_EQ(whole.left(), -64.0 * 300.0);
    EXPECT_DOUBLE_EQ(whole.width(), 128.0 * 300.0);
    EXPECT_DOUBLE_EQ(whole.top(), samplePosition(g, info, 0, 0).y());
    EXPECT_DOUBLE_EQ(whole.bottom(), samplePosition(g, info, 0, 511).y());

    // 2 cm is about 1039 samples of 19.25 µm, past the 512 stored, so this also shows that the
    // depth asked is not limited to the image's rows.
    const int rows = sequence::depthToSamples(2.0, 40.0, 1540.0);
    EXPECT_DOUBLE_EQ(regionOutline(g, info, 2.0).bottom(),
                     samplePosition(g, info, 0, rows - 1).y());

    info.roi = prescan::ROI{10, 20, 5, 100};
    const QRectF roi = regionOutline(g, info, 0.0);
    EXPECT_DOUBLE_EQ(roi.left(), (10.0 - 64.0) * 300.0);
    EXPECT_DOUBLE_EQ(roi.width(), 10.0 * 300.0);
    EXPECT_DOUBLE_EQ(roi.bottom(), samplePosition(g, info, 0, 100).y());
    EXPECT_EQ(imageRegion(info), *info.roi);
}

TEST(ScanGeometry, CurvedOutlineTakesThreePointsUnderAnAdapter) {
    Probe p = makeProbe(probe::Type::curved, 40.0);
    const ImageInfo info = makeInfo();
    const probe::ScannerGeometry plain(p);
    // Without sag the outer lines' shallow samples, high on the arc, make the top.
    const QRectF six = regionOutline(plain, info, 0.0);
    EXPECT_DOUBLE_EQ(six.top(), samplePosition(plain, info, 0, 0).y());
    EXPECT_NEAR(six.left(), samplePosition(plain, info, 0, 511).x(), 1e-6);

    // A 30 mm face on a 40 mm radius gives a sagitta of 40 − √(40² − 15²), about 2.92 mm.
    p.adapter = probe::Adapter{probe::AdapterType::linear, 0.0, 30.0};
    const probe::ScannerGeometry sagged(p);
    ASSERT_GT(sagged.sag(), 0.0);
    const QRectF three = regionOutline(sagged, info, 0.0);
    // Only the middle line's sample 0 lies on the top edge; the outer lines' shallow
    // samples are not part of the outline.
    EXPECT_DOUBLE_EQ(three.top(), samplePosition(sagged, info, 64, 0).y());
    EXPECT_DOUBLE_EQ(three.left(), samplePosition(sagged, info, 0, 511).x());
    // Lines fanned through the face end above the middle one, drawn to its last sample less
    // the sagitta.
    EXPECT_GT(three.bottom(), samplePosition(sagged, info, 0, 511).y());
    EXPECT_NEAR(three.bottom(), samplePosition(sagged, info, 64, 511).y() - sagged.sag(), 1e-6);
}

TEST(ScanGeometry, LineSegmentMatchesSamplePositionsWithoutSag) {
    const probe::ScannerGeometry g(makeProbe(probe::Type::curved, 40.0));
    const ImageInfo info = makeInfo(5.0);
    // Segments take absolute samples, samplePosition() stored ones: with the delay of 10, samples
    // 10 and 521 are the stored samples 0 and 511.
    const LineSegment s = lineSegmentAtAngle(g, 40.0, 5.0, 20.0, 10.0, 521.0, 1540.0);
    EXPECT_DOUBLE_EQ(s.startShift, 0.0);
    EXPECT_DOUBLE_EQ(s.endShift, 0.0);
    const QPointF a = samplePosition(g, info, 20.0, 0.0);
    const QPointF b = samplePosition(g, info, 20.0, 511.0);
    EXPECT_NEAR(s.start.x(), a.x(), 1e-6);
    EXPECT_NEAR(s.start.y(), a.y(), 1e-6);
    EXPECT_NEAR(s.end.x(), b.x(), 1e-6);
    EXPECT_NEAR(s.end.y(), b.y(), 1e-6);
}

TEST(ScanGeometry, LineSegmentUnderAdapterStartsAtTheFace) {
    Probe p = makeProbe(probe::Type::curved, 40.0);
    p.adapter = probe::Adapter{probe::AdapterType::linear, 0.0, 30.0};
    const probe::ScannerGeometry g(p);
    // The centre element touches the face: no shift. An outer one sits above it.
    const LineSegment centre = lineSegmentAtAngle(g, 40.0, 0.0, 64.0, 0.0, 500.0, 1540.0);
    EXPECT_DOUBLE_EQ(centre.startShift, 0.0);
    // Element 0 lies 64 × 300 / 40000 = 0.48 rad round the arc, so its line meets the middle's
    // level about 5096 µm on. That exceeds the sagitta of about 2919 µm, so the end is not pulled
    // back and its shift is 0, which is why the check on it allows equality.
    const LineSegment outer = lineSegmentAtAngle(g, 40.0, 0.0, 0.0, 0.0, 500.0, 1540.0);
    EXPECT_GT(outer.startShift, 0.0);
    EXPECT_LE(outer.endShift, 0.0);
}

// The sample's curved array: radius 50 mm, 192 elements 330 µm apart, a 1 mm lens. Its flat
// adapter is 2 mm thick and 60 mm wide: a sagitta of 50 − √(50² − 30²) = 10 mm.
constexpr double arcRadius = 50000.0;
constexpr double arcPitch = 330.0;
// Midway between elements 95 and 96: (192 − 1) / 2.
constexpr double arcCentre = 95.5;
constexpr double pi = 3.14159265358979323846;

Probe sampleArray(const boost::optional<probe::Adapter>& adapter) {
    Probe p;
    p.geometry.type = probe::Type::curved;
    p.geometry.elements = 192;
    p.geometry.pitch = arcPitch;
    p.geometry.radius = arcRadius / 1000.0;
    p.geometry.lensthickness = 1.0;
    p.adapter = adapter;
    return p;
}

/// The normal's angle at an element, radians.
double normalAt(double element) {
    // Arc length over radius, so it grows evenly with the element: element 1 gives 330 × −94.5 /
    // 50000 = −0.6237 rad, about −35.7°.
    return arcPitch * (element - arcCentre) / arcRadius;
}

/// 64 lines from element 1 to 190 sampled from the face down to `samples` × 100 µm (7.7 MHz
/// at 1540 m/s), the delay being the lens and adapter: fanned along each element's normal, as
/// the sample fires them, or upright, at right angles to the face.
ImageInfo arcImage(double lens, double samples, bool upright) {
    ImageInfo info;
    // The 16 spare rows keep the region's last sample, whose index is `samples` itself, inside the
    // image.
    info.size = {static_cast<std::uint32_t>(samples) + 16, 64, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 7.7;
    info.delaySamples = lens / 100.0;
    info.vsound = 1540.0;
    const auto steer = [upright](double element) {
        return upright ? -normalAt(element) * 180.0 / pi : 0.0;
    };
    // Lines are 189 / 63 = 3 elements apart. Normals grow evenly too, so two end entries are
    // enough for upright lines: the interpolated steering cancels the normal at each line between.
    info.lines = {{1.0, 1.0, steer(1.0)}, {190.0, 190.0, steer(190.0)}};
    info.roi = prescan::ROI{0, 63, 0, static_cast<std::uint32_t>(samples)};
    return info;
}

TEST(ScanGeometry, BehindAFlatAdapterTheDepthAskedIsDrawnAndTheFittedViewHoldsEveryLine) {
    struct Case {
        const char* name;
        boost::optional<probe::Adapter> adapter;
        double lens;    // lens and adapter, µm
        double sagitta; // µm
    };
    // Thickness and face width are in mm. The third case has the first one's delay but no sagitta,
    // which separates the effect of the delay from that of the curve.
    const std::vector<Case> cases{
        {"flat adapter", probe::Adapter{probe::AdapterType::linear, 2.0, 60.0}, 3000.0, 10000.0},
        {"no adapter", boost::none, 1000.0, 0.0},
        {"adapter without sagitta", probe::Adapter{probe::AdapterType::phased, 2.0, 60.0}, 3000.0,
         0.0},
    };
    const double outer = normalAt(1.0);
    const QSizeF view(640, 480);
    constexpr double tolerance = 1e-3;
    for (const Case& c : cases) {
        const probe::ScannerGeometry g(sampleArray(c.adapter));
        ASSERT_DOUBLE_EQ(g.sag(), c.sagitta) << c.name;
        const double lens = c.lens;
        const double sag = c.sagitta;
        for (const bool upright : {false, true}) {
            for (const double depth : {20000.0, 50000.0, 200000.0}) {
                const std::string what = std::string(c.name) +
                                         (upright ? ", upright" : ", fanned") + ", " +
                                         std::to_string(static_cast<int>(depth / 10000.0)) + " cm";
                // The window runs the sagitta deeper than the depth asked.
                const double samples = (depth + sag) / 100.0;
                const ImageInfo info = arcImage(lens, samples, upright);
                EXPECT_NEAR(bottomDepth(g, info), depth, tolerance) << what;

                // By hand: the outline spans the middle line's first sample, the outer lines'
                // last ones and, behind an adapter, the middle line's drawn end; without a
                // sagitta the outer lines' first samples too.
                const double r = arcRadius;
                const double top = sag > 0   ? 0.0
                                   : upright ? r * std::cos(outer) - r
                                             : (r + lens) * std::cos(outer) - r - lens;
                const double outerBottom =
                    upright ? r * std::cos(outer) - r + depth + sag
                            : (r + lens + depth + sag) * std::cos(outer) - r - lens;
                // Which line reaches lowest depends on the case. At 5 cm behind the flat adapter
                // the fanned outer lines' last samples lie at 113000 × 0.8117 − 53000, about 38725
                // µm, so the middle line decides; upright ones reach about 50586 µm and decide
                // themselves.
                const double bottom = std::max(depth, outerBottom);
                const double half = upright ? r * std::abs(std::sin(outer))
                                            : (r + lens + depth + sag) * std::abs(std::sin(outer));
                const QRectF outline = regionOutline(g, info, 0.0);
                EXPECT_NEAR(outline.top(), top, tolerance) << what;
                EXPECT_NEAR(outline.bottom(), bottom, tolerance) << what;
                EXPECT_NEAR(outline.left(), -half, tolerance) << what;
                EXPECT_NEAR(outline.right(), half, tolerance) << what;
                // Elements 1 and 190 lie equally far from 95.5, so the outline is centred on x = 0
                // and 320 of the view's 640 pixels lie left of it, even when the outline is wider
                // than the view.
                const ScanConvert fit = fitRegion(g, info, view, 0.0);
                const double pixel = (bottom - top) / 480.0;
                EXPECT_NEAR(fit.pixelSize, pixel, tolerance / 480.0) << what;
                EXPECT_NEAR(fit.originY, top, tolerance) << what;
                EXPECT_NEAR(fit.originX, -320.0 * pixel, tolerance) << what;

                // The view shows the fitted rows; across, the live view widens to the
                // outline's width.
                const auto held = [&](const QPointF& p) {
                    return p.y() >= fit.originY - tolerance &&
                           p.y() <= fit.originY + 480.0 * fit.pixelSize + tolerance &&
                           p.x() >= outline.left() - tolerance &&
                           p.x() <= outline.right() + tolerance;
                };
                for (double line = 0; line <= 63; ++line) {
                    const double element = 1.0 + 3.0 * line;
                    const double normal = normalAt(element);
                    const double direction = upright ? 0.0 : normal;
                    // Behind the adapter a line is drawn from where it crosses the middle
                    // element's level, t along it, to its last sample less what the sagitta
                    // leaves past t.
                    const double t =
                        sag > 0 ? r * (1.0 - std::cos(normal)) / std::cos(direction) : 0.0;
                    const double from = lens + t;
                    const double to = lens + depth + sag - std::max(sag - t, 0.0);
                    const QPointF element0(r * std::sin(normal), r * std::cos(normal) - r - lens);
                    const QPointF along(std::sin(direction), std::cos(direction));
                    const QPointF start = element0 + from * along;
                    const QPointF end = element0 + to * along;

                    const LineSegment drawn =
                        lineSegmentAtAngle(g, info.samplingRate, info.interpolateAngle(line),
                                           info.interpolateRxElement(line), info.delaySamples,
                                           info.delaySamples + samples, info.vsound);
                    EXPECT_NEAR(drawn.start.x(), start.x(), tolerance) << what << " line " << line;
                    EXPECT_NEAR(drawn.start.y(), start.y(), tolerance) << what << " line " << line;
                    EXPECT_NEAR(drawn.end.x(), end.x(), tolerance) << what << " line " << line;
                    EXPECT_NEAR(drawn.end.y(), end.y(), tolerance) << what << " line " << line;
                    EXPECT_TRUE(held(end)) << what << ": line " << line << " ends at " << end.y();
                    if (start.y() >= 0.0) {
                        EXPECT_TRUE(held(start))
                            << what << ": line " << line << " starts at " << start.y();
                    }
                }
            }
        }
    }
}

TEST(ScanGeometry, FitRectFillsHeightAndCentresWidth) {
    // 80 over 200 pixels is 0.4, and 100 pixels cover the width of 40 exactly, so nothing shifts.
    // The wider view covers 80, and half the surplus of 40 goes to each side.
    const ScanConvert tall = fitRect({0, 0, 40, 80}, {100, 200});
    EXPECT_DOUBLE_EQ(tall.pixelSize, 0.4);
    EXPECT_DOUBLE_EQ(tall.originX, 0.0);
    EXPECT_DOUBLE_EQ(tall.originY, 0.0);
    const ScanConvert wide = fitRegion(QRectF(0, 0, 40, 80), QSizeF(200, 200));
    EXPECT_DOUBLE_EQ(wide.pixelSize, 0.4);
    EXPECT_DOUBLE_EQ(wide.originX, -20.0);
    EXPECT_DOUBLE_EQ(wide.originY, 0.0);
}

TEST(ScanGeometry, BottomDepthAndMinimumWidth) {
    const probe::ScannerGeometry g(makeProbe(probe::Type::linear, 0.0));
    const ImageInfo info = makeInfo();
    EXPECT_DOUBLE_EQ(bottomDepth(g, info), samplePosition(g, info, 64, 511).y());
    const QRectF r(0, 0, 60000.0, 1.0);
    EXPECT_DOUBLE_EQ(minimumWidth(g, info, r, 200), 60000.0);
    // The top width wins here: 38400 µm against half the region's 60000. With 200, past the limit
    // of 160, the region's full width counts.
    EXPECT_DOUBLE_EQ(minimumWidth(g, info, r, 100), 128.0 * 300.0);
}

TEST(ScanGeometry, PointToPrescanInvertsSamplePosition) {
    struct Case {
        const char* name;
        probe::Type type;
        bool adapter;
        bool flip;
        std::uint32_t lines;
        std::vector<LineInfo> table;
    };
    // The line count spreads each pair of entries: 64 lines over elements 10 to 100 are 90 / 63
    // elements apart, so line and element numbers differ. The one-element fan varies only the
    // angle, by 80 / 96 of a degree a line.
    const std::vector<Case> cases{
        {"linear", probe::Type::linear, false, false, 129, {{0, 0, 0}, {128, 128, 0}}},
        {"linear steered", probe::Type::linear, false, false, 129, {{0, 0, 15}, {128, 128, 15}}},
        {"linear part", probe::Type::linear, false, false, 64, {{10, 10, -5}, {100, 100, -5}}},
        {"one element fanned",
         probe::Type::linear,
         false,
         false,
         97,
         {{64, 64, -40}, {64, 64, 40}}},
        {"curved", probe::Type::curved, false, false, 129, {{0, 0, 0}, {128, 128, 0}}},
        {"curved steered", probe::Type::curved, false, false, 129, {{0, 0, -10}, {128, 128, 10}}},
        {"curved fanned", probe::Type::curved, false, false, 65, {{60, 60, -30}, {62, 62, 30}}},
        {"curved flipped", probe::Type::curved, false, true, 129, {{0, 0, 5}, {128, 128, 5}}},
        {"curved adapter", probe::Type::curved, true, false, 129, {{0, 0, 0}, {128, 128, 0}}},
    };
    for (const Case& c : cases) {
        Probe p = makeProbe(c.type, c.type == probe::Type::curved ? 40.0 : 0.0);
        if (c.adapter) {
            p.adapter = probe::Adapter{probe::AdapterType::linear, 2.0, 30.0};
        }
        const probe::ScannerGeometry g(p, c.flip);
        ImageInfo info = makeInfo();
        info.size.numberOfLines = c.lines;
        info.lines = c.table;
        const double last = c.lines - 1.0;
        // Both ends, the middle and fractions: a result rounded to a whole line would fail at
        // 17.25 and at last − 0.5.
        for (const double line : {0.0, 17.25, last / 2, last - 0.5, last}) {
            for (const double sample : {0.0, 3.5, 200.0, 511.0}) {
                const QPointF at = samplePosition(g, info, line, sample);
                const prescan::Point back = pointToPrescan(g, info, at);
                EXPECT_NEAR(back.line, line, 1e-6) << c.name << " " << line << " " << sample;
                EXPECT_NEAR(back.sample, sample, 1e-6) << c.name << " " << line << " " << sample;
            }
        }
    }
}

TEST(ScanGeometry, PointToLineSampleReadsSteeredLinesAndPointsAboveTheArray) {
    const probe::ScannerGeometry g(makeProbe(probe::Type::linear, 0.0));
    prescan::Metrics m;
    m.lineDensity = 97;
    // The speed of sound is left at the metrics' default; the expected samples hold only if that
    // equals the image's 1540 m/s.
    m.samplingRate = 40.0;
    m.firstAngle = -40.0;
    m.lastAngle = 40.0;
    m.firstElement = 64.0;
    m.lastElement = 64.0;
    // The same lines turned by 5°: line 30 of the turned set.
    ImageInfo turned = makeInfo();
    turned.size.numberOfLines = 97;
    turned.lines = {{64, 64, -35}, {64, 64, 45}};
    const prescan::Point p = pointToLineSample(g, m, samplePosition(g, turned, 30.0, 100.0), 5.0);
    EXPECT_NEAR(p.line, 30.0, 1e-6);
    EXPECT_NEAR(p.sample, 110.0, 1e-6);

    // 1000 µm behind the centre element's surface.
    m.lineDensity = 129;
    m.firstElement = 0.0;
    m.lastElement = 128.0;
    m.firstAngle = m.lastAngle = 0.0;
    // The centre element sits at y = −1000, the lens above the origin, so this point lies another
    // 1000 µm up. At 19.25 µm a sample the result is about −51.95.
    const prescan::Point above = pointToLineSample(g, m, {0.0, -1000.0 - 1000.0}, 0.0);
    EXPECT_NEAR(above.line, 64.0, 1e-9);
    EXPECT_NEAR(above.sample, -sequence::roundTripTime(1000.0, 40.0, 1540.0), 1e-9);
}

} // namespace
} // namespace qov::scanconvert
