/*
 * Tests the transform that derives a sampling rate from decimation, depth window, sound speed and
 * the probe description. The fixture fills a FakeParameters map with a sufficient set of inputs
 * and binds the transform to it; a test then changes entries and evaluates, mostly through rate(),
 * which reads back what was written. Three outcomes are kept apart: a rate is written, nothing is
 * written because an input is absent or unusable, or an exception leaves the evaluation because a
 * value has the wrong kind, unit or integer range. The optional probe groups are also read
 * directly from the map, without the transform.
 */
#include "core/parameter/SamplingRateTransform.h"
#include "core/parameter/TransformFactory.h"
#include "core/parameter/tests/FakeParameters.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using qov::test::errorOf;
using test::FakeParameters;
using U = UnitType;

/// The built-in prefixes: decimation without prefix, the probe under "probe::", the rate
/// written as "b sampling rate". A linear 60 MHz probe without lens or adapter, 0 to 15 cm.
struct SamplingRateFixture : ::testing::Test {
    // The speed of sound, the adapter group and the defaults group are left out on purpose of the
    // map: a rate still results without them, so they are optional, unlike the center frequency.
    SamplingRateFixture() {
        p.values = {
            {"rfdecim", Quantity(16)},
            {"envdecim", Quantity(16)},
            {"startdepth", Quantity(0, U::cm)},
            {"enddepth", Quantity(15, U::cm)},
            {"probe::geometry::type", std::string("linear")},
            {"probe::geometry::elements", Quantity(128)},
            {"probe::geometry::pitch", Quantity(300, U::um)},
            {"probe::geometry::radius", Quantity(0, U::mm)},
            {"probe::geometry::lensthickness", Quantity(0, U::mm)},
            {"probe::capabilities::default line density", Quantity(128)},
            {"probe::capabilities::tx-channels", Quantity(64)},
            {"probe::capabilities::rx-channels", Quantity(64)},
            {"probe::capabilities::nbeamformers", Quantity(4)},
            {"probe::capabilities::tx-clock-freq", Quantity(120, U::MHz)},
            {"probe::capabilities::rx-clock-freq", Quantity(60, U::MHz)},
            {"probe::capabilities::hardware", std::string("v2")},
            {"probe::stackinfo::elevationHeight", Quantity(4, U::mm)},
            {"probe::stackinfo::elevationFocus", Quantity(20, U::mm)},
            {"probe::stackinfo::center-freq", Quantity(5, U::MHz)},
            {"probe::stackinfo::low-range-freq", Quantity(3, U::MHz)},
            {"probe::stackinfo::upper-range-freq", Quantity(7, U::MHz)},
        };
        // One bind is enough for a whole test, because evaluations look at the entries p.values
        // holds at that time.
        p.bind(*transform);
    }

    // Reads the probe straight from p.values with the same "probe::" prefix the transform uses. A
    // name that is not in the map becomes an empty value, which lets the tests tell an absent
    // group from a present one.
    boost::optional<Probe> readProbe() const {
        const detail::RecordAccess<Probe> access("probe::");
        return access.read([this](const std::string& name) {
            const auto it = p.values.find(name);
            return it == p.values.end() ? OptionalValue() : toOptional(it->second);
        });
    }

    /// The rate written by one evaluation, or NaN when nothing was written.
    double rate() {
        // Without this, an evaluation that writes nothing would hand back the rate of an earlier
        // call instead of NaN.
        p.writes.clear();
        transform->evaluate();
        if (p.writes.empty()) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        // Comparing the whole list also proves that one evaluation writes exactly once. EXPECT is
        // needed here, as the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(p.writtenNames(), std::vector<std::string>{"b sampling rate"});
        const Quantity q = p.written("b sampling rate");
        EXPECT_EQ(q.unit, boost::make_optional(U::MHz));
        return q.value;
    }

    std::shared_ptr<Notifier> transform =
        makeTransform(ContextTransform::decimationToSamplingRate, {"b ", "", "probe::"});
    FakeParameters p;
};

// With both decimations at 16 the rate is 60 / 16 = 3.75 MHz, and an rfdecim of 8 leaves it there.
// At 12 the sample count n is 11712; 11712 / 16 = 732 is no multiple of 16, the nearest one is
// 736, and 60 * 736 / 11712 gives about 3.7705 instead of 3.75.
TEST_F(SamplingRateFixture, RateFollowsTheEnvelopeSampleCount) {
    const struct {
        double rfdecim;
        double rate;
    } cases[] = {{16, 3.75}, {8, 3.75}, {12, 60.0 * 736 / 11712}};
    for (const auto& c : cases) {
        p.values["rfdecim"] = Quantity(c.rfdecim);
        EXPECT_DOUBLE_EQ(rate(), c.rate) << c.rfdecim;
    }
    EXPECT_NEAR(cases[2].rate, 3.7705, 1e-4);
    // Written again on every evaluation, changed or not.
    EXPECT_DOUBLE_EQ(rate(), cases[2].rate);
}

// These values have the right kind and unit and fit their integer type, yet give no rate. The
// evaluation then ends without a write and without an exception, in contrast to the conversion
// errors in the next test.
TEST_F(SamplingRateFixture, UnavailableInputsWriteNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        ValueVariant value;
    } cases[] = {
        {"rfdecim", Quantity(0)},
        {"rfdecim", Quantity(129)},
        {"envdecim", Quantity(0)},
        {"enddepth", Quantity(60, U::cm)},
        {"probe::geometry::pitch", Quantity(0, U::um)},
        {"probe::capabilities::rx-clock-freq", Quantity(nan, U::MHz)},
        // No rate from the window itself: no samples, or depths that are not finite.
        {"enddepth", Quantity(0, U::cm)},
        {"vsound", Quantity(0, U::mPerS)},
        {"vsound", Quantity(nan, U::mPerS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeParameters saved = p;
        p.values[c.name] = c.value;
        EXPECT_TRUE(std::isnan(rate()));
        // Restoring the whole map, not just the one entry, also removes "vsound", which the
        // fixture does not contain and a case adds.
        p.values = saved.values;
    }
    p.values.erase("probe::stackinfo::center-freq");
    EXPECT_TRUE(std::isnan(rate()));
}

// Values that cannot be converted at all throw out of evaluate(). Compare rfdecim 129, which fits
// uint32 and merely gives no rate, with -1, which does not fit. A depth without a unit is an error
// too, not a number of centimetres.
TEST_F(SamplingRateFixture, ConversionErrorsLeaveTheEvaluation) {
    const struct {
        const char* name;
        ValueVariant value;
        const char* error;
    } cases[] = {
        {"rfdecim", Quantity(-1),
         "Failed to convert -1 to uint32: bad numeric conversion: negative overflow"},
        {"envdecim", Quantity(300),
         "Failed to convert 300 to uint8: bad numeric conversion: positive overflow"},
        {"enddepth", Quantity(15), "Cannot convert from unitless to cm"},
        {"probe::capabilities::hardware", Quantity(2),
         "Attempt to retrieve parameter 'equation' as type string when type is quantity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeParameters saved = p;
        p.values[c.name] = c.value;
        EXPECT_EQ(errorOf([&] { transform->evaluate(); }), c.error);
        p.values = saved.values;
    }
    // The probe is read also when the decimation is not available.
    p.values.erase("rfdecim");
    p.values["probe::geometry::type"] = std::string("oval");
    // Finding the text at position 0 is a prefix test, so whatever follows in the message is left
    // open.
    EXPECT_EQ(errorOf([&] { transform->evaluate(); }).rfind("Unrecognized Type: 'oval'", 0), 0u);
    // Nothing in this test clears the writes, so this covers every throwing evaluation above, not
    // just the last.
    EXPECT_TRUE(p.writes.empty());
}

TEST_F(SamplingRateFixture, OptionalProbeGroups) {
    // Nothing under "adapter", nothing under "defaults": no adapter, the default defaults.
    boost::optional<Probe> probe = readProbe();
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->adapter);
    // The expected values are what a probe gets when no entry of the defaults group is given.
    EXPECT_TRUE(probe->defaults == probe::Defaults({5.0, 5.0, 0.0, 0.0}));
    EXPECT_FALSE(probe->stackinfo.phasedArray);

    // A depth out of range drops the defaults; the rate is still written.
    p.values["probe::defaults::depth"] = Quantity(40, U::cm);
    // The probe itself is still read; a bad value costs only the optional group it belongs to.
    EXPECT_FALSE(readProbe()->defaults);
    EXPECT_DOUBLE_EQ(rate(), 3.75);
    p.values["probe::defaults::depth"] = Quantity(8, U::cm);
    // One entry is enough for this group: the depth comes from the map and the other three keep
    // their default values.
    EXPECT_TRUE(readProbe()->defaults == probe::Defaults({8.0, 5.0, 0.0, 0.0}));

    // An adapter needs all three fields.
    p.values["probe::adapter::thickness"] = Quantity(2, U::mm);
    p.values["probe::adapter::width"] = Quantity(40, U::mm);
    EXPECT_FALSE(readProbe()->adapter);
    p.values["probe::adapter::type"] = std::string("phased");
    EXPECT_TRUE(readProbe()->adapter == probe::Adapter({probe::AdapterType::phased, 2.0, 40.0}));
}

// The sagitta follows from the 50 mm radius and half the 40 mm adapter width: 50 - sqrt(50² - 20²)
// = 4.174 mm. With n = 7424 and envdecim 12, 7424 / 12 = 618.67, and the nearest multiple of 16 is
// the 624 used in the expected rate.
TEST_F(SamplingRateFixture, CurvedArrayUnderALinearAdapter) {
    p.values["probe::geometry::type"] = std::string("curved");
    p.values["probe::geometry::radius"] = Quantity(50, U::mm);
    p.values["probe::geometry::lensthickness"] = Quantity(1, U::mm);
    p.values["probe::adapter::type"] = std::string("linear");
    p.values["probe::adapter::thickness"] = Quantity(2, U::mm);
    p.values["probe::adapter::width"] = Quantity(40, U::mm);
    p.values["startdepth"] = Quantity(1, U::cm);
    p.values["enddepth"] = Quantity(10, U::cm);
    p.values["envdecim"] = Quantity(12);
    // Window 63 .. 522 (sagitta 4.174 mm): 464 samples, n = 7424, 624 envelope samples.
    EXPECT_DOUBLE_EQ(rate(), 60.0 * 624 / 7424);

    // A phased adapter adds its thickness but no sagitta: 63 .. 502, 448 samples,
    // n = 7168, 592 envelope samples.
    p.values["probe::adapter::type"] = std::string("phased");
    // The window end moves from 522 to 502 as the sagitta goes. 7168 / 12 = 597.33 is nearest to
    // 592, so here the count is rounded down, where the linear adapter's was rounded up.
    EXPECT_DOUBLE_EQ(rate(), 60.0 * 592 / 7168);

    // A linear adapter wider than the arc has no sagitta: no rate.
    p.values["probe::adapter::type"] = std::string("linear");
    p.values["probe::adapter::width"] = Quantity(120, U::mm);
    // Half of 120 mm is 60 mm, more than the 50 mm radius, so the root in the sagitta has no real
    // value.
    EXPECT_TRUE(std::isnan(rate()));
}

// An empty prefix list is accepted and stands for empty prefixes throughout. The indices pin the
// order of the inputs: decimation and depths, then the sound speed at 4, then the probe, with the
// adapter from 23 and the defaults up to 29.
TEST(SamplingRateTransform, NamesWithoutPrefixes) {
    const auto transform = makeTransform(ContextTransform::decimationToSamplingRate, {});
    EXPECT_EQ(transform->outputs(), std::vector<std::string>{"sampling rate"});
    const std::vector<std::string> inputs = transform->inputs();
    // Must stop the test on failure, since the lines below index up to 29.
    ASSERT_EQ(inputs.size(), 30u);
    EXPECT_EQ(inputs[0], "rfdecim");
    EXPECT_EQ(inputs[4], "vsound");
    EXPECT_EQ(inputs[7], "geometry::pitch");
    EXPECT_EQ(inputs[23], "adapter::type");
    EXPECT_EQ(inputs[29], "defaults::max steering angle");
}

} // namespace
} // namespace qov::parameter
