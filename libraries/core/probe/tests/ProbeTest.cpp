/*
 * Tests the probe record's limits, the lens and adapter geometry derived from it, and its
 * equality. The limit tests start from one valid probe, change it and compare the complete error
 * message, so wording, number format and field labels are all fixed here. Geometry and equality
 * tests call the records directly and do not go through check.
 */
#include "core/probe/Probe.h"
#include "core/meta/Record.h"
#include "core/probe/Checks.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace qov::probe {
namespace {

// The baseline that passes check; the records are filled by position, so reordering their fields
// would silently change what the numbers mean. Geometry takes type, elements, pitch in µm, then
// radius and lens thickness in mm.
Probe validProbe() {
    Probe p;
    p.geometry = {Type::curved, 128, 300.0, 45.0, 1.0};
    p.capabilities = {128, 64, 64, 4, 120.0, 40.0, driver::HardwareVersion::v2};
    p.stackinfo = {5.0, 20.0, 3.5, 2.0, 5.0, false};
    return p;
}

using qov::test::errorOf;

TEST(ProbeChecks, ValidProbeWithOptionalPartsPasses) {
    Probe p = validProbe();
    // Limits are inclusive: a width of 300 equals the maximum and passes, while 300.5 fails in the
    // cases below.
    p.adapter = Adapter{AdapterType::linear, 100.0, 300.0};
    p.defaults = Defaults{30.0, 1.0, 0.0, 45.0};
    EXPECT_NO_THROW(check(p));
}

// One violation: the change to make and the exact message it must cause. The name becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct Case {
    const char* name;
    std::function<void(Probe&)> change;
    const char* message;
};

class ProbeCheckCase : public ::testing::TestWithParam<Case> {};

TEST_P(ProbeCheckCase, FailsWithTheFieldsMessage) {
    Probe p = validProbe();
    // Both optional parts are filled before the change runs, because some cases write through
    // p.adapter and p.defaults. Their own values lie within limits, so the message can only come
    // from the change.
    p.adapter = Adapter{AdapterType::phased, 1.0, 10.0};
    p.defaults = Defaults{10.0, 5.0, 10.0, 10.0};
    GetParam().change(p);
    EXPECT_EQ(errorOf([&] { check(p); }), GetParam().message);
}

// NaN compares false with everything, so it is caught only if the check asks whether the value is
// at least the minimum; asking whether it is below would let it through. Infinity meets the
// minimum and is stopped by the maximum.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ProbeCheckCase,
    ::testing::Values(
        Case{"elementsLow", [](Probe& p) { p.geometry.elements = 0; },
             "Value 0 for elements is less than min of 1"},
        Case{"elementsHigh", [](Probe& p) { p.geometry.elements = 513; },
             "Value 513 for elements is greater than max of 512"},
        Case{"pitchLow", [](Probe& p) { p.geometry.pitch = 0.5; },
             "Value 0.5 for pitch is less than min of 1"},
        Case{"radiusLow", [](Probe& p) { p.geometry.radius = -1000.5; },
             "Value -1000.5 for radius is less than min of -1000"},
        Case{"lensHigh", [](Probe& p) { p.geometry.lensthickness = 10.25; },
             "Value 10.25 for lensthickness is greater than max of 10"},
        Case{"densityLow", [](Probe& p) { p.capabilities.defaultLineDensity = -3; },
             "Value -3 for default line density is less than min of 1"},
        Case{"txHigh", [](Probe& p) { p.capabilities.txChannels = 257; },
             "Value 257 for tx-channels is greater than max of 256"},
        Case{"rxLow", [](Probe& p) { p.capabilities.rxChannels = 0; },
             "Value 0 for rx-channels is less than min of 1"},
        // 8-bit fields print as numbers, not characters.
        Case{"beamformersLow", [](Probe& p) { p.capabilities.nbeamformers = 0; },
             "Value 0 for nbeamformers is less than min of 1"},
        Case{"beamformersHigh", [](Probe& p) { p.capabilities.nbeamformers = 65; },
             "Value 65 for nbeamformers is greater than max of 16"},
        Case{"rxClockHigh", [](Probe& p) { p.capabilities.rxClockFreq = 200.5; },
             "Value 200.5 for rx-clock-freq is greater than max of 200"},
        Case{"centerFreqLow", [](Probe& p) { p.stackinfo.centerFreq = 0; },
             "Value 0 for center-freq is less than min of 1"},
        Case{"upperFreqHigh", [](Probe& p) { p.stackinfo.upperRangeFreq = 41; },
             "Value 41 for upper-range-freq is greater than max of 40"},
        Case{"adapterWidthHigh", [](Probe& p) { p.adapter->width = 300.5; },
             "Value 300.5 for width is greater than max of 300"},
        Case{"depthLow", [](Probe& p) { p.defaults->depth = 0.0; },
             "Value 0 for depth is less than min of 1"},
        Case{"steeringHigh", [](Probe& p) { p.defaults->maxSteeringAngle = 46; },
             "Value 46 for max steering angle is greater than max of 45"},
        Case{"nanFailsTheMinimum", [](Probe& p) { p.stackinfo.elevationFocus = std::nan(""); },
             "Value nan for elevationFocus is less than min of -1000"},
        Case{"infinityFailsTheMaximum",
             [](Probe& p) { p.geometry.pitch = std::numeric_limits<double>::infinity(); },
             "Value inf for pitch is greater than max of 10000"},
        // Record order: geometry before capabilities, a field's minimum before the next.
        Case{"firstViolationWins",
             [](Probe& p) {
                 // Both values are out of range, yet the message names just the first.
                 p.geometry.lensthickness = -1;
                 p.capabilities.txChannels = 0;
             },
             "Value -1 for lensthickness is less than min of 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// An array type of -1 therefore passes check and is refused later, when
// ScannerGeometry::elementPosition meets it.
TEST(ProbeChecks, EnumerationsAndTheFlagAreNotChecked) {
    Probe p = validProbe();
    p.geometry.type = static_cast<Type>(-1);
    p.capabilities.hardware = static_cast<driver::HardwareVersion>(7);
    p.stackinfo.phasedArray = true;
    EXPECT_NO_THROW(check(p));
}

// Thicknesses add up in mm: 1.5 of lens and 2.0 of adapter give 3.5.
TEST(ProbeGeometry, LensOffsetAddsTheAdapterThickness) {
    const Geometry g{Type::linear, 128, 300.0, 0.0, 1.5};
    EXPECT_DOUBLE_EQ(g.lensOffset(boost::none), 1.5);
    EXPECT_DOUBLE_EQ(g.lensOffset(Adapter{AdapterType::phased, 2.0, 10.0}), 3.5);
}

TEST(ProbeGeometry, SagittaOnlyForALinearAdapterOnACurvedArray) {
    const Geometry curved{Type::curved, 128, 300.0, 50.0, 1.0};
    const Adapter linear{AdapterType::linear, 2.0, 60.0};
    // Half the adapter's width is 30, and sqrt(50² - 30²) = 40 is the distance from the arc's
    // centre to the chord, which leaves a sagitta of 10.
    EXPECT_DOUBLE_EQ(curved.adapterSagitta(linear), 50.0 - 40.0);
    EXPECT_EQ(curved.adapterSagitta(boost::none), 0.0);
    EXPECT_EQ(curved.adapterSagitta(Adapter{AdapterType::phased, 2.0, 60.0}), 0.0);
    const Geometry linearArray{Type::linear, 128, 300.0, 50.0, 1.0};
    EXPECT_EQ(linearArray.adapterSagitta(linear), 0.0);
    // Half of 101 is 50.5, more than the radius of 50, so the root is of a negative number. The
    // result is NaN and nothing is thrown, so callers have to expect it.
    EXPECT_TRUE(std::isnan(curved.adapterSagitta(Adapter{AdapterType::linear, 2.0, 101.0})));
}

TEST(ProbeEquality, ComparesEveryPartAndOptional) {
    const Probe a = validProbe();
    Probe b = a;
    EXPECT_EQ(a, b);
    // A present part with default values differs from an absent one.
    b.defaults = Defaults{};
    EXPECT_NE(a, b);
    // Starts again from a, so that the flag is the sole difference.
    b = a;
    b.stackinfo.phasedArray = true;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace qov::probe
