#include "gui/parameter/FromCapture.h"
#include "gui/parameter/tests/Support.h"
#include "gui/process/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qov::parameter {
namespace {

using test::CountingCollection;

std::shared_ptr<const exam::Capture> captureOf(std::vector<exam::Context> contexts) {
    auto capture = std::make_shared<exam::Capture>();
    capture->contexts = std::move(contexts);
    return capture;
}

exam::Context bColor(double top, double bottom, double offset) {
    exam::Context c;
    c.type = 0;
    c.viewDepth = ViewPort{top, bottom, offset};
    return c;
}

exam::Context spectrum(boost::optional<GateInfo> range) {
    exam::Context c;
    c.type = 1;
    if (range) {
        c.gateSize = *range;
    }
    return c;
}

GateInfo velocity(double top, double bottom) {
    return GateInfo{Quantity(top, UnitType::mPerS), Quantity(bottom, UnitType::mPerS)};
}

double in(CountingCollection& c, const std::string& name, UnitType unit) {
    return c.collection->find(name)->asQuantity().valueIn(unit);
}

TEST(FromCapture, WithoutCaptureWritesAZeroViewPortAndNoRanges) {
    FromCapture from;
    CountingCollection c;
    c["top"]->setValue(Quantity(5.0, UnitType::um));
    from.newParameters(CollectionWrapper{c.collection});
    EXPECT_EQ(c.number("top"), 0.0);
    EXPECT_EQ(c.number("bottom"), 0.0);
    EXPECT_EQ(c.number("horizontal offset"), 0.0);
    for (const char* name : {"pw top", "pw bottom", "m top", "m bottom"}) {
        EXPECT_TRUE(c.empty(name)) << name;
    }
}

TEST(FromCapture, FindsTheFirstBColorContextByType) {
    FromCapture from;
    CountingCollection c;
    from.newParameters(CollectionWrapper{c.collection});
    from.setCapture(
        captureOf({spectrum(boost::none), bColor(1000.0, 40000.0, -250.0), bColor(7.0, 8.0, 9.0)}));
    EXPECT_EQ(c.number("top"), 1000.0);
    EXPECT_EQ(c.number("bottom"), 40000.0);
    EXPECT_EQ(c.number("horizontal offset"), -250.0);

    from.setCapture(nullptr);
    EXPECT_EQ(c.number("bottom"), 0.0);

    // Unlinked: nothing reaches the old collection.
    from.newParameters(CollectionWrapper{});
    from.setCapture(captureOf({bColor(1.0, 2.0, 3.0)}));
    EXPECT_EQ(c.number("bottom"), 0.0);
}

TEST(FromCapture, RangesFollowTheShownSpectralStream) {
    FromCapture from;
    CountingCollection c;
    from.newParameters(CollectionWrapper{c.collection});

    // No spectral stream and no stored range: nothing.
    from.setCapture(captureOf({spectrum(boost::none)}));
    from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(ImageInfo{}), nullptr));
    EXPECT_TRUE(c.empty("pw top"));
    EXPECT_TRUE(c.empty("m top"));

    // An M stream: the stored velocity range is written as captured, the M range live.
    from.setCapture(captureOf({spectrum(velocity(0.5, -0.25))}));
    from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(qov::test::mInfo(512)), nullptr));
    EXPECT_DOUBLE_EQ(in(c, "pw top", UnitType::mPerS), 0.5);
    EXPECT_DOUBLE_EQ(in(c, "pw bottom", UnitType::mPerS), -0.25);
    EXPECT_DOUBLE_EQ(in(c, "m top", UnitType::mm), 0.0);
    EXPECT_NEAR(in(c, "m bottom", UnitType::mm), 9.87525, 1e-9);
}

TEST(FromCapture, ACapturedPwRangeNearTheLiveOneGivesTheLiveOne) {
    FromCapture from;
    CountingCollection c;
    from.newParameters(CollectionWrapper{c.collection});
    from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(qov::test::pwInfo()), nullptr));
    // Live: +0.385 … -0.385 m/s.
    EXPECT_NEAR(in(c, "pw top", UnitType::mPerS), 0.385, 1e-12);

    from.setCapture(captureOf({spectrum(velocity(0.39, -0.38))}));
    EXPECT_NEAR(in(c, "pw top", UnitType::mPerS), 0.385, 1e-12);
    EXPECT_NEAR(in(c, "pw bottom", UnitType::mPerS), -0.385, 1e-12);

    // Far from it: the captured baseline kept, resized to the live span.
    from.setCapture(captureOf({spectrum(velocity(0.2, -0.6))}));
    const double top = in(c, "pw top", UnitType::mPerS);
    const double bottom = in(c, "pw bottom", UnitType::mPerS);
    EXPECT_NEAR(top - bottom, 0.77, 1e-12);
    EXPECT_NEAR(top / (top - bottom), 0.25, 1e-12);
    EXPECT_TRUE(c.empty("m top"));
}

} // namespace
} // namespace qov::parameter
