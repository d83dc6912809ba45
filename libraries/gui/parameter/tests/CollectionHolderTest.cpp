/*
 * Tests how a CollectionHolder derives the view port (top, bottom and horizontal offset) from
 * parameters, image info and a probe, and when it leaves those parameters alone. ViewFixture
 * supplies a collection with valid inputs; a test changes some of them, attaches the collection
 * with show() and feeds info through newBColorInfo, in either order. Evaluation runs when a
 * collection is attached or when the info or probe really changes, so many tests plant a marker
 * value in "top" and look whether it survives. The last two tests link the flip and view depth
 * producers through a Watchers of their own, without a CollectionHolder.
 */
#include "gui/parameter/CollectionHolder.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/parameter/ProducerFactories.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qov {
namespace {

using parameter::test::bMap;
using parameter::test::CountingCollection;
using parameter::test::linearProbe;
using parameter::test::setViewInputs;

// The image of the fixtures: 38400 µm wide, from -807.5 µm to 9029.25 µm deep.
constexpr double imageTop = -807.5;
// The two depths give 9029.25 + 807.5 = 9836.75.
constexpr double imageHeight = 9836.75;
// Works out at 4110.875 µm. The expected values are written around the centre because zoom scales
// the span about it and a displacement shifts it.
constexpr double imageCentre = imageTop + imageHeight / 2;

// The constructor fills in the inputs but does not attach the collection, so a test can still
// alter inputs, or give the info first, before show().
struct ViewFixture {
    explicit ViewFixture(double displayHeight = 480.0)
        : holder(QSizeF(640.0, displayHeight), true) {
        setViewInputs(*c.collection);
    }
    void show() { holder.setParameters(c.collection, {}); }

    // Declared before the holder, so it is built first and destroyed last.
    CountingCollection c;
    CollectionHolder holder;
};

// The second constructor argument turns the view port off. Info and a probe are both given, yet
// attaching the collection creates no "top" in it; the holder then just keeps the collection and
// announces it in its signal.
TEST(CollectionHolder, ReviewVideoHasNoViewPort) {
    CollectionHolder holder(QSizeF(640, 480), false);
    EXPECT_FALSE(holder.hasViewPort());
    EXPECT_FALSE(holder.wrapper().collection);
    QSignalSpy changed(&holder, &CollectionHolder::parametersChanged);
    CountingCollection c;
    holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    holder.setParameters(c.collection, {});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<CollectionWrapper>().collection, c.collection);
    EXPECT_EQ(holder.collection(), c.collection.get());
    EXPECT_FALSE(c.collection->find("top"));
}

// The 5 planted in "top" has to be overwritten, which shows that zeros are really written while
// the info is unknown, not merely left unset.
TEST(CollectionHolder, ViewPortIsZeroUntilProbeAndInfoAreKnown) {
    ViewFixture f;
    f.c["top"]->setValue(Quantity(5.0, UnitType::um));
    f.show();
    EXPECT_EQ(f.c.number("top"), 0.0);
    EXPECT_EQ(f.c.number("bottom"), 0.0);
    EXPECT_EQ(f.c.number("horizontal offset"), 0.0);
}

// One collection goes through three set-ups, and values set earlier stay in force: the horizontal
// displacement of 100, for example, still holds in the last part.
TEST(CollectionHolder, ViewPortSpansTheImageAtTheRectanglesAspect) {
    ViewFixture f;
    f.show();
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    // 480 / 640 of the 38400 µm minimum width is taller than the image: 28800 µm.
    EXPECT_DOUBLE_EQ(f.c.number("top"), imageCentre - 14400.0);
    // In numbers, 4110.875 + 14400 = 18510.875 µm, and the top lies at -10289.125 µm.
    EXPECT_DOUBLE_EQ(f.c.number("bottom"), imageCentre + 14400.0);
    EXPECT_DOUBLE_EQ(f.c.number("horizontal offset"), 0.0);

    // A zoom of 200 halves the span; displacements move the centre.
    f.c["zoom"]->setValue(Quantity(200.0, UnitType::percent));
    f.c["displacement x"]->setValue(Quantity(100.0, UnitType::um));
    f.c["displacement y"]->setValue(Quantity(-50.0, UnitType::um));
    f.holder.newBColorInfo(ProbeWrapper(bMap(0.0), nullptr)); // probe dropped: zeros
    EXPECT_EQ(f.c.number("bottom"), 0.0);
    // Setting a parameter does not move the view port here, and info equal to the last is skipped.
    // The probe therefore has to go and come back before the new zoom and displacements take
    // effect.
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    // The zoomed span is 28800 / 2 = 14400, so half of it is 7200: 4110.875 - 50 - 7200 =
    // -3139.125 µm.
    EXPECT_DOUBLE_EQ(f.c.number("top"), imageCentre - 50.0 - 7200.0);
    EXPECT_DOUBLE_EQ(f.c.number("horizontal offset"), 100.0);

    // An empty rectangle has no aspect: the span is the image's height.
    f.c["b/color width"]->setValue(Quantity(0.0));
    f.c["b/color height"]->setValue(Quantity(0.0));
    // Zoom and vertical displacement return to neutral, so the expected top and bottom are exactly
    // those of the image.
    f.c["zoom"]->setValue(Quantity(100.0, UnitType::percent));
    f.c["displacement y"]->setValue(Quantity(0.0, UnitType::um));
    f.holder.newBColorInfo(ProbeWrapper(bMap(), nullptr));
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    EXPECT_DOUBLE_EQ(f.c.number("top"), imageTop);
    EXPECT_DOUBLE_EQ(f.c.number("bottom"), imageTop + imageHeight);
}

// Attaching a collection without info normally writes zeros. With a zoom of 0.005 percent or a
// view depth of 50.1 cm not even those are written, so the planted 5 survives both show() and the
// new info.
TEST(CollectionHolder, OutOfRangeInputsWriteNothing) {
    for (const char* name : {"zoom", "view depth"}) {
        // A fresh fixture for each name keeps the other input valid, so a single bad value is
        // tested at a time.
        ViewFixture f;
        const double bad = std::string(name) == "zoom" ? 0.005 : 50.1;
        f.c[name]->setValue(
            Quantity(bad, std::string(name) == "zoom" ? UnitType::percent : UnitType::cm));
        f.c["top"]->setValue(Quantity(5.0, UnitType::um));
        f.show();
        f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
        EXPECT_EQ(f.c.number("top"), 5.0) << name;
    }
}

TEST(CollectionHolder, NonFiniteViewPortsAreNotWritten) {
    ViewFixture f;
    f.c["b/color width"]->setValue(Quantity(0.0)); // an infinite aspect
    f.c["top"]->setValue(Quantity(5.0, UnitType::um));
    // The info comes before show() so that the first evaluation already has everything it needs.
    // Otherwise the zeros of an unknown image could fill "bottom", which must still be empty at
    // the end.
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    f.show();
    EXPECT_EQ(f.c.number("top"), 5.0);
    EXPECT_TRUE(f.c.empty("bottom"));
}

// The comparison is by value: each call builds new map and probe objects, so comparing pointers
// would see a change every time and overwrite the marker.
TEST(CollectionHolder, EqualInfoAndProbeDoNotReEvaluate) {
    ViewFixture f;
    f.show();
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    const double top = f.c.number("top");
    f.c["top"]->setValue(Quantity(1.0, UnitType::um)); // shows whether it is written again

    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe())); // equal by value
    EXPECT_EQ(f.c.number("top"), 1.0);

    // A map without a centre frame is a change: the view port falls back to zeros.
    f.holder.newBColorInfo(ProbeWrapper(InfoMap::make({}), linearProbe()));
    EXPECT_EQ(f.c.number("top"), 0.0);
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    // The full info after the fallback counts as a change again and restores the view port
    // computed at the start.
    EXPECT_DOUBLE_EQ(f.c.number("top"), top);
}

// Info that arrives while there is nothing to write to is remembered. Attaching the collection is
// then enough to write the real view port, with no further call to newBColorInfo.
TEST(CollectionHolder, InfoBeforeTheFirstCollectionIsUsedByIt) {
    ViewFixture f;
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    f.show();
    EXPECT_DOUBLE_EQ(f.c.number("top"), imageCentre - 14400.0);
}

TEST(CollectionHolder, FailuresAfterNewInfoAreLoggedAndLeaveTheViewPort) {
    ViewFixture f;
    f.show();
    // Planted after show(), because attaching has just written zeros to "top".
    f.c["top"]->setValue(Quantity(5.0, UnitType::um)); // shows whether anything is written
    parameter::test::ErrorLog errors;

    // A curved array without a radius has no scanner geometry.
    auto curved = std::make_shared<Probe>(*linearProbe());
    // Made on a copy of the linear probe, so the rest of its geometry stays as it was and no
    // radius is filled in.
    curved->geometry.type = probe::Type::curved;
    EXPECT_NO_THROW(f.holder.newBColorInfo(ProbeWrapper(bMap(), curved)));
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("Invalid scanner radius: 0"), std::string::npos);

    // A zoom of the wrong kind fails the reading.
    f.c["zoom"]->reset();
    f.c["zoom"]->setValue(std::string("large"));
    // The failed curved probe must not stop later evaluation: this call runs it again and adds a
    // second error line, still without throwing.
    EXPECT_NO_THROW(f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe())));
    EXPECT_EQ(errors.lines.size(), 2u);
    EXPECT_EQ(f.c.number("top"), 5.0);
}

// With lines steered by 30 degrees, a display height of 160 gives a span of 0.75 * 38400 = 28800
// µm, where 0.75 is the rectangle's 480 / 640. At 160.5 the span must be larger, which puts 160
// itself on the small side of the limit.
TEST(CollectionHolder, SmallDisplaysHalveTheMinimumWidth) {
    // Steered lines make the image wider than its top: the minimum width then depends on
    // whether the display is taller than 160.
    const auto spanFor = [](double displayHeight) {
        ViewFixture f(displayHeight);
        f.show();
        f.holder.newBColorInfo(ProbeWrapper(bMap(30.0), linearProbe()));
        return f.c.number("bottom") - f.c.number("top");
    };
    const double small = spanFor(160.0);
    const double large = spanFor(160.5);
    EXPECT_DOUBLE_EQ(small, 0.75 * 38400.0);
    EXPECT_GT(large, small);
}

// Unlike newBColorInfo, setParameters lets a failure reach its caller. collection() already names
// the new collection afterwards, although the signal that would announce it is not emitted.
TEST(CollectionHolder, FailedBindingKeepsTheOldAssignmentsAndEmitsNothing) {
    ViewFixture f;
    f.show();
    QSignalSpy changed(&f.holder, &CollectionHolder::parametersChanged);
    CountingCollection other;
    setViewInputs(*other.collection);
    other["zoom"]->reset();
    other["zoom"]->setValue(std::string("large")); // a text where a quantity belongs
    EXPECT_THROW(f.holder.setParameters(other.collection, {}), std::runtime_error);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.holder.collection(), other.collection.get());
}

TEST(CollectionHolder, AssignmentsNotYetReplacedWhenBindingFailsStayThoseOfTheOldCollection) {
    ViewFixture f;
    f.show();
    QSignalSpy changed(&f.holder, &CollectionHolder::parametersChanged);
    // The context's notifier reads a flip that is no flip: the context's binding fails
    // first, so the view port's binding is never replaced.
    CountingCollection other;
    setViewInputs(*other.collection);
    other["b/color flip"]->setValue(std::string("sideways"));
    // Passed to setParameters as a notifier of the context. Its callbacks are harmless; what fails
    // is turning the text "sideways" into a Flip.
    const auto flip = parameter::makeFlipProducer([] { return Flip::horizontal; },
                                                  [](const boost::optional<Flip>&) {});
    EXPECT_THROW(f.holder.setParameters(other.collection, {flip}), std::runtime_error);
    EXPECT_EQ(changed.count(), 0);

    // The old view-port binding still writes into the first collection.
    f.holder.newBColorInfo(ProbeWrapper(bMap(), linearProbe()));
    EXPECT_DOUBLE_EQ(f.c.number("top"), imageCentre - 14400.0);
    // That "top" is still empty here shows that no view port was written to the rejected
    // collection, either during the failed attempt or by the later info.
    EXPECT_TRUE(other.empty("top"));
}

// Linking and loading a preset each read the parameter first and write the owner's value
// afterwards. The consumer therefore sees what the collection held, while the collection ends up
// with what the producer returns.
TEST(FlipProducer, ReadsThePresetsFlipAndWritesItsOwn) {
    CountingCollection c;
    std::vector<boost::optional<Flip>> consumed;
    Flip own = Flip::horizontal;
    parameter::Watchers holder;
    holder.addNotifier(parameter::makeFlipProducer(
        [&] { return own; }, [&](const boost::optional<Flip>& flip) { consumed.push_back(flip); }));
    holder.link(c.collection);
    ASSERT_EQ(consumed.size(), 1u);
    EXPECT_FALSE(consumed[0]) << "nothing to read back yet";
    EXPECT_EQ(c.collection->find("b/color flip")->asString(), "horizontal");

    // A preset brings its flip back to the owner, who then writes its own again.
    parameter::Definitions preset;
    preset.params["b/color flip"] = "vertical";
    // The producer captures this variable by reference, so the coming load writes "both" although
    // "vertical" was just read.
    own = Flip::both;
    c.collection->load(preset, {}, true);
    ASSERT_EQ(consumed.size(), 2u);
    ASSERT_TRUE(consumed[1]);
    EXPECT_TRUE(*consumed[1] == Flip::vertical);
    EXPECT_EQ(c.collection->find("b/color flip")->asString(), "both");

    preset.params["b/color flip"] = "sideways";
    // An rfind limited to position 0 can match at the very start and nowhere else, so this tests
    // the beginning of the message and lets more text follow.
    EXPECT_EQ(test::errorOf([&] {
                  c.collection->load(preset, {}, true);
              }).rfind("Unrecognized Flip: 'sideways'", 0),
              0u);
}

// The stored 60 mm reaches the consumer as 6 in centimetres, and the producer's 12 cm then
// replaces it. A stored 51 cm lies outside the range and is delivered as no depth at all instead
// of being clamped.
TEST(ViewDepthProducer, ReadsWithinItsRangeAndWritesCentimetres) {
    CountingCollection c;
    c["view depth"]->setValue(Quantity(60.0, UnitType::mm));
    std::vector<boost::optional<ViewDepth>> consumed;
    parameter::Watchers holder;
    holder.addNotifier(parameter::makeViewDepthProducer(
        [] { return ViewDepth{12.0}; },
        [&](const boost::optional<ViewDepth>& depth) { consumed.push_back(depth); }));
    holder.link(c.collection);
    ASSERT_EQ(consumed.size(), 1u);
    ASSERT_TRUE(consumed[0]);
    EXPECT_EQ(consumed[0]->viewDepth, 6.0);
    EXPECT_EQ(c.collection->find("view depth")->asQuantity().valueIn(UnitType::cm), 12.0);

    CountingCollection deep;
    deep["view depth"]->setValue(Quantity(51.0, UnitType::cm));
    // Linking again binds the same producer to the second collection, so its result is appended to
    // the same list.
    holder.link(deep.collection);
    EXPECT_FALSE(consumed.back());
}

} // namespace
} // namespace qov
