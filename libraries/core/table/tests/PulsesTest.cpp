// Transmit pulses: masks, divisor and pulse codes from the shape and the clocks; focusing
// delays over the aperture; the delay code of each transmit channel.

#include "core/table/tests/SequenceFixtures.h"

#include "core/probe/ScannerGeometry.h"
#include "core/sequence/TransmitInfo.h"
#include "core/table/Pulses.h"
#include "core/table/Rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qov::table::test {
namespace {

sequence::TransmitInfo transmit(const std::string& shape, double freq) {
    return {shape, 40.0, freq, 2.0, "all", 64};
}

TEST(PulsesTest, FiveMegahertzFromTheHundredTwentyMegahertzClock) {
    // 120 MHz / (5 MHz x 2) = 12 clock periods per half cycle; cycles = 12 - 2 = 10.
    const auto t = transmit("+-", 5.0);
    const Hv7351Pulse pulse = hv7351Pulse(t, v1Probe());
    EXPECT_EQ(pulse.divisor, 12);
    EXPECT_EQ(pulse.positive, 1u); // pulse 0 is '+'
    EXPECT_EQ(pulse.negative, 2u); // pulse 1 is '-'

    PulseCodes codes{};
    codes.fill(0x1234); // every code is rewritten
    EXPECT_EQ(pulseShapeCodes(codes, t, v2Probe()), 2);
    EXPECT_EQ(codes[0], 0x00A5); // 10 << 4 | 5 ('+')
    EXPECT_EQ(codes[1], 0x00AA); // 10 << 4 | 10 ('-')
    EXPECT_EQ(codes[2], 14);     // end marker
    EXPECT_TRUE(std::all_of(codes.begin() + 3, codes.end(), [](auto c) { return c == 0; }));
}

TEST(PulsesTest, ShapeLevelsAndLengths) {
    PulseCodes codes{};
    EXPECT_EQ(pulseShapeCodes(codes, transmit("+0-", 5.0), v2Probe()), 3);
    EXPECT_EQ(codes[1], 0x00AF); // '0' is level 15
    EXPECT_EQ(codes[3], 14);

    EXPECT_EQ(pulseShapeCodes(codes, transmit("", 5.0), v2Probe()), 0);
    EXPECT_EQ(codes[0], 14);
    EXPECT_EQ(codes[1], 0);
    const Hv7351Pulse silent = hv7351Pulse(transmit("0", 5.0), v1Probe());
    EXPECT_EQ(silent.positive | silent.negative, 0u);

    // 31 pulses fit the v2 codes with the end marker last; 32 fit the HV7351 masks only.
    EXPECT_EQ(pulseShapeCodes(codes, transmit(std::string(31, '-'), 5.0), v2Probe()), 31);
    EXPECT_EQ(codes[31], 14);
    const Hv7351Pulse longest = hv7351Pulse(transmit(std::string(32, '+'), 5.0), v1Probe());
    EXPECT_EQ(longest.positive, 0xFFFFFFFFu);
    EXPECT_THROW(pulseShapeCodes(codes, transmit(std::string(32, '+'), 5.0), v2Probe()),
                 std::runtime_error);
}

TEST(PulsesTest, DivisorAndCycleLimits) {
    // 120 / (2 x 30) = 2: divisor 2 is fine for HV7351, but 2 - 2 = 0 cycles is not on v2.
    EXPECT_EQ(hv7351Pulse(transmit("+", 30.0), v1Probe()).divisor, 2);
    PulseCodes codes{};
    EXPECT_THROW(pulseShapeCodes(codes, transmit("+", 30.0), v2Probe()), std::runtime_error);
    // 120 / (2 x 0.93) = 64.5 rounds to 65, one past the divisor limit; 0.94 gives 64.
    EXPECT_THROW(hv7351Pulse(transmit("+", 0.93), v1Probe()), std::runtime_error);
    EXPECT_EQ(hv7351Pulse(transmit("+", 0.94), v1Probe()).divisor, 64);
    // 120 / (2 x 0.4545) = 132.0 > 129: 130 cycles; a zero frequency saturates.
    EXPECT_THROW(pulseShapeCodes(codes, transmit("+", 0.4545), v2Probe()), std::runtime_error);
    EXPECT_THROW(pulseShapeCodes(codes, transmit("+", 0.0), v2Probe()), std::runtime_error);
    EXPECT_THROW(hv7351Pulse(transmit("+", 0.0), v1Probe()), std::runtime_error);
}

TEST(PulsesTest, DelaysFocusSymmetricallyAroundTheEventElement) {
    // Linear array, 200 µm pitch, lens 1 mm; focus 40 mm, f-number 2:
    // d = 41000 µm, h = round(41000 / 4 / 200) = round(51.25) = 51, limited to 64 / 2 = 32.
    const Probe probe = v2Probe();
    const TransmitDelays delays = transmitDelays(transmit("+-", 5.0), probe, 95.5, 0.0, 1540.0);
    ASSERT_EQ(delays.delays.size(), 64u);
    EXPECT_EQ(delays.first, 63); // floor(95.5) - 32
    EXPECT_EQ(delays.end, 127);
    // Element 0 of the profile sits 31.5 pitches = 6300 µm off the focus axis:
    // r = hypot(41000, 6300) = 41481.2006, -(120 x 481.2006) / 1540 = -37.496 -> -37.
    EXPECT_EQ(delays.delays.front(), -37);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(delays.delays[i], delays.delays[63 - i]) << i;
        EXPECT_LE(delays.delays[i], delays.delays[i + 1]) << i; // later toward the centre
    }
    EXPECT_EQ(delays.delays[31], 0); // 100 µm off axis: -(120 x 0.12) / 1540 rounds to 0

    // Steering moves the focus sideways: the profile is no longer symmetric.
    const TransmitDelays steered = transmitDelays(transmit("+-", 5.0), probe, 95.5, 20.0, 1540.0);
    EXPECT_GT(steered.delays.back(), steered.delays.front());
}

TEST(PulsesTest, ApertureWidthLimits) {
    const Probe probe = v2Probe();
    // Focus at the lens, f-number 20: 1000 / 40 / 200 = 0.125 rounds to 0, still two elements.
    sequence::TransmitInfo close{"+", 0.0, 5.0, 20.0, "all", 64};
    const TransmitDelays near = transmitDelays(close, probe, 10.0, 0.0, 1540.0);
    EXPECT_EQ(near.delays.size(), 2u);
    EXPECT_EQ(near.first, 9);
    // A rounded width below 1 is raised to 1 before the limit applies, so the limit of a
    // maximum aperture of 1 (half of it is 0) only shows once the width rounds to 1 or more.
    close.maxAperture = 1;
    EXPECT_EQ(transmitDelays(close, probe, 10.0, 0.0, 1540.0).delays.size(), 2u);
    const sequence::TransmitInfo narrow{"+", 40.0, 5.0, 2.0, "all", 1};
    const TransmitDelays none = transmitDelays(narrow, probe, 10.0, 0.0, 1540.0);
    EXPECT_TRUE(none.delays.empty());
    EXPECT_EQ(none.first, 10);
    EXPECT_EQ(none.end, 10);
    // f-number 0 divides by zero: the widest aperture, not a crash or a wrapped width.
    sequence::TransmitInfo wide{"+", 40.0, 5.0, 0.0, "all", 64};
    EXPECT_EQ(transmitDelays(wide, probe, 95.0, 0.0, 1540.0).delays.size(), 64u);
}

/// The delays computed the plain way, in one pass over the aperture at the element
/// position, as the reference for the shared profile placed at the whole element.
TransmitDelays referenceDelays(const sequence::TransmitInfo& transmit, const Probe& probe,
                               double elementPosition, double angle, double speedOfSound) {
    const double d = (probe.geometry.lensOffset(probe.adapter) + transmit.focus) * 1000.0;
    int h = roundSaturated<std::int32_t>(d / (2.0 * transmit.fNumber) / probe.geometry.pitch);
    h = std::max(h < 1 ? 1 : std::min(h, transmit.maxAperture / 2), 0);
    const probe::ScannerGeometry geometry(probe);
    const double centre = (probe.geometry.elements - 1) * 0.5;
    const auto [cx, cz] = geometry.elementPosition(centre);
    const double theta = angle * 0.017453292519944444;
    const double fx = cx + d * std::sin(theta);
    const double fz = cz + d * std::cos(theta);
    const double whole = std::floor(elementPosition);
    TransmitDelays result;
    for (int i = 0; i < 2 * h; ++i) {
        const auto [px, pz] =
            geometry.elementPosition(centre - h + 1 - (elementPosition - whole) + i);
        const double r = std::hypot(fx - px, fz - pz);
        result.delays.push_back(roundSaturated<std::int16_t>(
            -(probe.capabilities.txClockFreq * (r - d)) / speedOfSound));
    }
    result.first = roundSaturated<std::int32_t>(whole) - h;
    result.end = result.first + 2 * h;
    return result;
}

TEST(PulsesTest, SharedDelayProfilesMatchTheDelaysComputedInPlace) {
    const sequence::TransmitInfo transmits[] = {
        transmit("+-", 5.0),
        {"+", 15.0, 3.0, 1.0, "all", 32},
        {"+", 0.0, 5.0, 20.0, "all", 64},
        {"+", 40.0, 5.0, 2.0, "all", 1},
        {"+", 40.0, 5.0, 0.0, "all", 64},
    };
    const double positions[] = {0.0,       95.5, 10.25, 191.0,          -3.75, -1e-20,
                                1e9 + 0.5, 17.1, 117.1, 0.999999999999, -0.0,  std::nan("")};
    const double angles[] = {0.0, 20.0, -35.5, 89.9};
    int compared = 0;
    for (const Probe& probe : {v2Probe(), v1Probe(), v2Curved192(), v1Linear()}) {
        for (const auto& t : transmits) {
            for (const double position : positions) {
                for (const double angle : angles) {
                    const TransmitDelays expected =
                        referenceDelays(t, probe, position, angle, 1540.0);
                    const TransmitDelays direct = transmitDelays(t, probe, position, angle, 1540.0);
                    const double whole = std::floor(position);
                    TransmitDelays shared = delayProfile(t, probe, position - whole, angle, 1540.0);
                    placeDelays(shared, whole);
                    const TransmitDelays* const both[] = {&direct, &shared};
                    for (const TransmitDelays* got : both) {
                        EXPECT_EQ(got->delays, expected.delays) << position << " " << angle;
                        EXPECT_EQ(got->first, expected.first) << position << " " << angle;
                        EXPECT_EQ(got->end, expected.end) << position << " " << angle;
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 4 * 5 * 12 * 4);
}

TEST(PulsesTest, AperturesAtTheEdgesOfTheIntRangeStayOrdered) {
    const Probe probe = v2Probe();
    for (const double whole : {std::numeric_limits<double>::infinity(), 3e9, 2147483647.0,
                               -std::numeric_limits<double>::infinity(), -3e9}) {
        TransmitDelays delays = delayProfile(transmit("+-", 5.0), probe, 0.0, 0.0, 1540.0);
        const int width = static_cast<int>(delays.delays.size());
        ASSERT_GT(width, 0);
        placeDelays(delays, whole);
        EXPECT_EQ(std::int64_t{delays.end} - delays.first, width) << whole;
    }
}

TEST(PulsesTest, ChannelDelayCodes) {
    TransmitDelays delays;
    delays.first = 10;
    delays.end = 14;
    delays.delays = {-600, 0, 100, 32767};
    const ChannelElements elements{10, 11, 12, 13, 14, -1, 9};
    const ChannelSet all(elements.size(), 1);
    struct Case {
        int channel;
        std::uint16_t code;
    };
    const Case cases[] = {
        {0, 0},      // -600 + 512 is negative: 0
        {1, 512},    // zero delay
        {2, 612},    // 100 + 512
        {3, 1023},   // 32767 + 512 clamps to the top code instead of wrapping in 16 bits
        {4, 0xFFFF}, // element 14 is one past the aperture
        {5, 0xFFFF}, // no element
        {6, 0xFFFF}, // element 9 is before the aperture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channelDelayCode(elements, all, c.channel, delays), c.code) << c.channel;
    }
    ChannelSet someOff = all;
    someOff[1] = 0;
    EXPECT_EQ(channelDelayCode(elements, someOff, 1, delays), 0xFFFF);
}

} // namespace
} // namespace qov::table::test
