/*
 * Checks overlay positions against the scan conversion's own sample positions, shifted and scaled
 * to pixels by the pixel helper. bInfo supplies a stream of 128 lines and 1300 samples with a
 * delay, and the tests vary its angles, region and pulsed-wave data. The face tests instead use
 * expected values calculated from the speed of sound and the sampling rate.
 */
#include "core/scanoverlay/OverlayFrame.h"

#include "core/image/ImageInfo.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/scanoverlay/tests/ShapeChecks.h"

#include <gtest/gtest.h>

namespace qov::prescan {
namespace {

ImageInfo bInfo(double firstAngle = 0.0, double lastAngle = 0.0) {
    ImageInfo info;
    info.type = DataType::bPreScan;
    info.size = {1300, 128, 1};
    info.samplingRate = 20.0;
    info.delaySamples = 12.0;
    // Two entries suffice for these 128 lines, since the frame reads only the first and last and
    // interpolates the rest.
    info.lines = {{0.0, 0.0, firstAngle}, {127.0, 127.0, lastAngle}};
    return info;
}

// Samples are passed here as stream indices without delaySamples, while regionOutline adds that
// delay itself before calling lineSegment.
QPointF pixel(const Probe& probe, const ImageInfo& info, double line, double sample,
              const QPointF& origin, double p) {
    return (scanconvert::samplePosition(probe::ScannerGeometry(probe), info, line, sample) -
            origin) /
           p;
}

// The outline runs along the shallow edge and back along the deep one, each point where the
// scan conversion puts that line and sample.
TEST(RegionOutline, ShallowEdgeThenDeepEdgeBack) {
    const QPointF origin(-20000, -500);
    for (const auto& probe : {probeOf(probe::Type::linear, 0), probeOf(probe::Type::curved, 40)}) {
        // The curved probe gets a fan of angles and the linear one a uniform tilt, so both varying
        // and constant angles are covered.
        const ImageInfo info =
            probe.geometry.type == probe::Type::curved ? bInfo(-30, 30) : bInfo(-10, -10);
        const auto points = regionOutline(probe, info, origin, 32, 100.0);
        ASSERT_EQ(points.size(), 64);
        expectNear(points[0], pixel(probe, info, 0, 0, origin, 100.0));
        expectNear(points[63], pixel(probe, info, 0, 1299, origin, 100.0));
        expectNear(points[31], pixel(probe, info, 127, 0, origin, 100.0));
        expectNear(points[32], pixel(probe, info, 127, 1299, origin, 100.0));
        expectNear(points[10], pixel(probe, info, 127.0 * 10 / 31, 0, origin, 100.0));
    }
    EXPECT_TRUE(regionOutline(probeOf(probe::Type::linear, 0), bInfo(), origin, 1, 100.0).empty());
}

TEST(RegionOutline, TheRegionAndThePulsedWaveSamplesBound) {
    const Probe probe = probeOf(probe::Type::linear, 0);
    ImageInfo info = bInfo();
    info.pwDoppler = PWDopplerInfo{5.0, 400, 0.0};
    const auto pw = regionOutline(probe, info, QPointF(), 2, 100.0);
    // With two points per side, index 3 is the deep end of the first line. It lies at sample 399
    // because the 400 samples before the FFT replace the 1300 per line.
    expectNear(pw[3], pixel(probe, info, 0, 399, QPointF(), 100.0));

    // The pulsed-wave data stays set, so this also shows that the region takes precedence over it.
    info.roi = ROI{64, 64, 200, 260};
    const QLineF gate = regionFirstLine(probe, info, QPointF(), 100.0);
    expectNear(gate.p1(), pixel(probe, info, 64, 200, QPointF(), 100.0));
    expectNear(gate.p2(), pixel(probe, info, 64, 260, QPointF(), 100.0));
}

TEST(FaceLine, StartsAtTheSkinBelowLensAndAdapter) {
    Probe probe = probeOf(probe::Type::linear, 0);
    ImageInfo info = bInfo();
    info.roi = ROI{64, 64, 200, 260};
    const QLineF line = faceLine(probe, info, 260.0, QPointF(0, 0), 100.0);
    EXPECT_NEAR(line.y1(), 0.0, 1e-9) << "the image origin lies at the face";
    // 260 samples at rate 20 last 13 µs; at 1540 µm per µs, halved for the way back, that is 10010
    // µm or 100.1 pixels.
    EXPECT_NEAR(line.y2(), 260.0 / 20.0 * 1540.0 / 2.0 / 100.0, 1e-9);
    EXPECT_NEAR(line.x1(), line.x2(), 1e-9);

    probe.adapter = probe::Adapter{probe::AdapterType::linear, 2.0, 30.0};
    // Lens and adapter together are expected to measure 3000 µm, about 77.9 samples.
    EXPECT_NEAR(faceSamples(probe, 20.0, 1540.0), 2.0 * 3000.0 / 1540.0 * 20.0, 1e-9);
}

} // namespace
} // namespace qov::prescan
