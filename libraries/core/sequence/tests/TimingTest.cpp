#include "core/sequence/Timing.h"
#include "core/probe/Probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qov::sequence {
namespace {

Probe linearProbe() {
    Probe probe;
    probe.geometry.type = probe::Type::linear;
    probe.capabilities.rxClockFreq = 60.0;
    return probe;
}

TEST(Timing, WindowAndSamplingOfPlainArray) {
    // 0 to 15 cm at 1540 m/s: 730.52 samples at 3.75 MHz. The envelope keeps 736 samples
    // whatever the RF decimation, so its rate is 60 × 736 / n.
    const struct {
        std::uint32_t rfdecim;
        double fs;
        std::int32_t count;
        std::uint32_t delay;
        double rate;
    } cases[] = {{16, 3.75, 736, 38, 3.75},
                 {8, 7.5, 1472, 76, 3.75},
                 {12, 5.0, 976, 51, 60.0 * 736 / 11712}};
    const Probe probe = linearProbe();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rfdecim);
        const ReceiveWindow w = receiveWindow(probe, c.rfdecim, 0.0, 15.0, 1540.0);
        EXPECT_DOUBLE_EQ(w.fs, c.fs);
        EXPECT_EQ(w.start, 0);
        EXPECT_EQ(w.delay, c.delay);
        EXPECT_EQ(w.count, c.count);
        const ReceiveSampling s = receiveSampling(probe.capabilities, c.rfdecim, 16,
                                                  static_cast<std::uint32_t>(w.count), 10.0);
        EXPECT_EQ(s.envelopeSamples, 736u);
        EXPECT_DOUBLE_EQ(s.rate, c.rate);
        EXPECT_DOUBLE_EQ(s.envelopeStart, c.rate * 10.0 / c.fs);
    }
    EXPECT_NEAR(cases[2].rate, 3.7705, 1e-4);
}

TEST(Timing, LensAndAdapterShiftTheWindow) {
    // Lens 1 mm and a 2 mm linear adapter, 40 mm wide, on a curved array of radius 50 mm:
    // the start moves by 0.3 cm, the end also by the sagitta 4.174 mm.
    Probe probe = linearProbe();
    probe.geometry.type = probe::Type::curved;
    probe.geometry.radius = 50.0;
    probe.geometry.lensthickness = 1.0;
    probe.adapter = probe::Adapter{probe::AdapterType::linear, 2.0, 40.0};
    const ReceiveWindow w = receiveWindow(probe, 16, 1.0, 10.0, 1540.0);
    EXPECT_EQ(w.start, 63);            // 63.31
    EXPECT_EQ(w.delay, 101u);          // (16 × 63 + 8 + 608) / 16
    EXPECT_EQ(w.count, 464);           // 522 - 63, up to 16
    EXPECT_EQ(windowDuration(w), 181); // ceil(565 / 3.75) + 30
}

TEST(Timing, DegenerateWindows) {
    const Probe probe = linearProbe();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An end above the start: the negative count rounds toward zero.
    EXPECT_EQ(receiveWindow(probe, 16, 10.0, 5.0, 1540.0).count, -240); // 244 - 487 = -243.
    // A negative start depth starts at sample 0.
    EXPECT_EQ(receiveWindow(probe, 16, -5.0, 5.0, 1540.0).start, 0);
    // Non-finite inputs never reach an integer conversion.
    const ReceiveWindow nanWindow = receiveWindow(probe, 16, nan, nan, 1540.0);
    EXPECT_EQ(nanWindow.start, 0);
    EXPECT_EQ(nanWindow.count, 0);
    const ReceiveWindow deep = receiveWindow(probe, 16, 0.0, inf, 1540.0);
    EXPECT_EQ(deep.count, std::numeric_limits<std::int32_t>::max() & ~15);
    EXPECT_EQ(receiveWindow(probe, 16, inf, inf, 1540.0).start,
              std::numeric_limits<std::int32_t>::max());
    // No RF decimation: no delay, and an infinite rate.
    const ReceiveWindow undivided = receiveWindow(probe, 0, 0.0, 5.0, 1540.0);
    EXPECT_EQ(undivided.delay, 0u);
    EXPECT_TRUE(std::isinf(undivided.fs));
    EXPECT_EQ(windowDuration(ReceiveWindow{nan, 0, 0, 16}), 0);
    EXPECT_EQ(windowDuration(ReceiveWindow{1e-300, 0, 0, 16}),
              std::numeric_limits<std::int32_t>::max());
}

TEST(Timing, EnvelopeSamplingEdges) {
    const Probe probe = linearProbe();
    // Nearest multiple of 16, halves upward: 16000 / 300 = 53.3 -> 48.
    EXPECT_EQ(receiveSampling(probe.capabilities, 16, 300, 1000, 0).envelopeSamples, 48u);
    EXPECT_EQ(receiveSampling(probe.capabilities, 1, 1, 8, 0).envelopeSamples, 16u);
    EXPECT_EQ(receiveSampling(probe.capabilities, 1, 1, 7, 0).envelopeSamples, 0u);
    // No envelope decimation gives no samples; a decimation whose 16-fold product wraps 32
    // bits divides by nothing.
    EXPECT_EQ(receiveSampling(probe.capabilities, 16, 0, 1000, 0).envelopeSamples, 0u);
    EXPECT_EQ(receiveSampling(probe.capabilities, 16, 0x10000000u, 1000, 0).envelopeSamples, 0u);
    // An empty window has no rate.
    EXPECT_TRUE(std::isnan(receiveSampling(probe.capabilities, 16, 16, 0, 0).rate));
}

} // namespace
} // namespace qov::sequence
