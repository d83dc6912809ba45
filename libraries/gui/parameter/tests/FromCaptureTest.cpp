/*
 * Tests how FromCapture fills the view port and the "pw" and "m" ranges of a linked collection
 * from a stored capture and the info of the spectral stream being shown. newParameters links a
 * collection, setCapture supplies the stored contexts and newSpectrumInfo the live stream; each
 * updates the parameters at once, so the calls can come in different orders. The helpers build
 * captures with just the fields a test needs. Velocity ranges are the intricate part, since a
 * stored range may be kept, replaced by the live one or resized to it.
 */
#include "gui/parameter/FromCapture.h"
#include "core/parameter/Info.h"
#include "gui/parameter/tests/Support.h"
#include "gui/process/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qov::parameter {
namespace {

using test::CountingCollection;

// Wraps the contexts in their given order, which matters because the first matching one is used.
std::shared_ptr<const exam::Capture> captureOf(std::vector<exam::Context> contexts) {
    auto capture = std::make_shared<exam::Capture>();
    capture->contexts = std::move(contexts);
    return capture;
}

// Fills in the view settings, the part that the view port is taken from.
exam::Context bColor(double top, double bottom, double offset) {
    exam::Context c;
    c.context = ContextType::bColor;
    c.view = exam::ViewSettings{Flip::none, ViewPort{top, bottom, offset}, 0.0};
    return c;
}

/// A spectrum context; it carries a gate when given a range.
exam::Context spectrum(boost::optional<GateInfo> range, boost::optional<double> angle = {}) {
    exam::Context c;
    c.context = ContextType::spectrum;
    // Without a range the spectrum member stays unset, which is how a context without a gate is
    // represented.
    if (range) {
        c.spectrum = exam::SpectrumLayout{*range, TimeFrame{}, boost::none};
    }
    c.angle = angle;
    return c;
}

// Both ends are signed, so a baseline at zero velocity lies between a positive top and a negative
// bottom.
GateInfo velocity(double top, double bottom) {
    return GateInfo{Quantity(top, UnitType::mPerS), Quantity(bottom, UnitType::mPerS)};
}

// Converts to the unit a test reasons in, whatever unit was written. The parameter must exist and
// hold a quantity.
double in(CountingCollection& c, const std::string& name, UnitType unit) {
    return c.collection->find(name)->asQuantity().valueIn(unit);
}

// Linking alone is enough to write: the planted 5 in "top" becomes 0 although there is no capture.
// The ranges differ from the view port here, because with nothing known they stay empty instead of
// zero.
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
    // A spectrum context comes first and a second bColor context last, so neither taking the first
    // entry nor taking the last match would give the expected 1000.
    from.setCapture(
        captureOf({spectrum(boost::none), bColor(1000.0, 40000.0, -250.0), bColor(7.0, 8.0, 9.0)}));
    EXPECT_EQ(c.number("top"), 1000.0);
    EXPECT_EQ(c.number("bottom"), 40000.0);
    EXPECT_EQ(c.number("horizontal offset"), -250.0);

    from.setCapture(nullptr);
    // Removing the capture brings back the zero view port instead of leaving the last one
    // standing.
    EXPECT_EQ(c.number("bottom"), 0.0);

    // Unlinked: nothing reaches the old collection.
    from.newParameters(CollectionWrapper{});
    from.setCapture(captureOf({bColor(1.0, 2.0, 3.0)}));
    // A write through the old link would have put 2 here.
    EXPECT_EQ(c.number("bottom"), 0.0);
}

// The stored PW range and the live M range come from different sources and are written
// independently of each other.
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
    // An M stream offers no live velocity range to compare with, so the stored 0.5 and -0.25 are
    // passed on untouched.
    from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(qov::test::mInfo(512)), nullptr));
    EXPECT_DOUBLE_EQ(in(c, "pw top", UnitType::mPerS), 0.5);
    EXPECT_DOUBLE_EQ(in(c, "pw bottom", UnitType::mPerS), -0.25);
    EXPECT_DOUBLE_EQ(in(c, "m top", UnitType::mm), 0.0);
    EXPECT_NEAR(in(c, "m bottom", UnitType::mm), 9.87525, 1e-9);
}

// The live range decides the span. A stored range close to it is taken to be the same and snaps to
// the live values; one further away contributes its baseline position.
TEST(FromCapture, ACapturedPwRangeNearTheLiveOneGivesTheLiveOne) {
    FromCapture from;
    CountingCollection c;
    from.newParameters(CollectionWrapper{c.collection});
    from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(qov::test::pwInfo()), nullptr));
    // Live: +0.385 … -0.385 m/s.
    EXPECT_NEAR(in(c, "pw top", UnitType::mPerS), 0.385, 1e-12);

    // Both ends differ from the live range by 0.005 m/s, which counts as near.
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

// Covers both routes to an evaluation, linking a collection and receiving new spectrum info. Each
// failure adds one error line and nothing is thrown to the caller.
TEST(FromCapture, ErrorsInItsSlotsAreLogged) {
    // Parameters that hold a text where a quantity belongs.
    Info topInfo{"top", "top", UnitType::um, boost::none, boost::none, boost::none};
    Info pwTopInfo{"pw top", "pw top", UnitType::mPerS, boost::none, boost::none, boost::none};
    CountingCollection c;
    c["top"]->setInfo(&topInfo);
    c["top"]->setValue(std::string("high"));
    test::ErrorLog errors;
    FromCapture from;

    EXPECT_NO_THROW(from.newParameters(CollectionWrapper{c.collection}));
    EXPECT_EQ(errors.lines.size(), 1u);

    // With the text removed, linking the same collection succeeds, so the count stays at 1 and the
    // next error can be put down to "pw top".
    c["top"]->reset();
    from.newParameters(CollectionWrapper{c.collection});
    EXPECT_EQ(errors.lines.size(), 1u);
    c["pw top"]->setInfo(&pwTopInfo);
    c["pw top"]->setValue(std::string("fast"));
    EXPECT_NO_THROW(
        from.newSpectrumInfo(ProbeWrapper(qov::test::mapOf(qov::test::pwInfo()), nullptr)));
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_NE(errors.lines[1].find("'pw top'"), std::string::npos) << errors.lines[1];
}

TEST(FromCapture, OnlyAContextThatCarriesAGateGivesItsRangeAndAngle) {
    // The live PW range is +-0.385 m/s at the stream's own angle and +-0.77 m/s at 60 degrees.
    // A context without its gate flag keeps a range and an angle that are not to be used.
    const auto pw = qov::test::mapOf(qov::test::pwInfo());
    const auto m = qov::test::mapOf(qov::test::mInfo(512));
    // The four rows combine a gate or none with a live PW range or none.
    const struct {
        const char* what;
        bool gate;
        std::shared_ptr<const InfoMap> shown;
        boost::optional<double> top; // none: "pw top" stays unwritten
    } cases[] = {
        {"stored range, nothing live", true, m, 0.78},
        {"no gate, nothing live", false, m, boost::none},
        {"stored range and angle near the live range", true, pw, 0.77},
        {"no gate: the live range at the stream's angle", false, pw, 0.385},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FromCapture from;
        CountingCollection collection;
        from.newParameters(CollectionWrapper{collection.collection});
        from.newSpectrumInfo(ProbeWrapper(c.shown, nullptr));
        exam::Context context = spectrum(velocity(0.78, -0.76), 60.0);
        if (!c.gate) {
            // The angle of 60 stays on the context. A top of 0.77 in the last case would therefore
            // reveal that it had been used without a gate.
            context.spectrum = boost::none;
        }
        from.setCapture(captureOf({context}));
        if (c.top) {
            EXPECT_NEAR(in(collection, "pw top", UnitType::mPerS), *c.top, 1e-12);
        } else {
            // With neither a gate nor a live range there is nothing to write, and the parameter
            // must stay empty, not zero.
            EXPECT_TRUE(collection.empty("pw top"));
        }
    }
}

} // namespace
} // namespace qov::parameter
