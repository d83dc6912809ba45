/*
 * Tests the generic transform machinery, the functions it wraps and the built-in list of
 * transforms per context. A transform builds its input and output names from prefixes, reads its
 * arguments by those names, calls its function and writes the fields of the result. Most tests
 * bind a transform to FakeParameters, set values, evaluate and look at the recorded writes;
 * evaluation must follow binding. The last test runs the main context's list over a real
 * Collection through Assignments. Region functions are also called directly, so that their
 * arithmetic is checked apart from naming and units.
 */
#include "core/parameter/Transform.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/ContextTransforms.h"
#include "core/parameter/TransformFactory.h"
#include "core/parameter/ViewTransform.h"
#include "core/parameter/tests/FakeParameters.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using qov::test::errorOf;
using test::FakeParameters;
using U = UnitType;
using Names = std::vector<std::string>;

// 128 lines numbered 0 to 127 over 128 elements, so a line number equals its element number. The
// speed of sound is left at its default, on which the expected depths depend.
prescan::Metrics metrics128() {
    prescan::Metrics m;
    m.lineDensity = 128;
    m.samplingRate = 20.0;
    m.firstAngle = -45.0;
    m.lastAngle = 45.0;
    m.firstElement = 0.0;
    m.lastElement = 127.0;
    return m;
}

// Stores the metrics under a prefix with the units the transforms expect; line density and
// elements have none. The "vsound" input is not set, and the transforms still write their results,
// so it is optional.
void setMetrics(FakeParameters& p, const std::string& prefix, const prescan::Metrics& m) {
    p.values[prefix + "line density"] = Quantity(m.lineDensity);
    p.values[prefix + "sampling rate"] = Quantity(m.samplingRate, U::MHz);
    p.values[prefix + "first angle"] = Quantity(m.firstAngle, U::degrees);
    p.values[prefix + "last angle"] = Quantity(m.lastAngle, U::degrees);
    p.values[prefix + "first element"] = Quantity(m.firstElement);
    p.values[prefix + "last element"] = Quantity(m.lastElement);
}

// Checks both directions of the mapping. 1000 samples at 20 MHz take 50 us, in which sound at 1540
// m/s travels 7.7 cm; half of that, for the way there and back, is the 3.85 cm depth.
TEST(Transform, RegionFunctions) {
    const prescan::Metrics m = metrics128();
    // Lines 0..127 span the angles; lines 42 and 85 are those elements; 1000 samples at
    // 20 MHz lie 3.85 cm deep.
    const sequence::ROI a = sequenceRoiFromPrescan({0, 127, 0, 1000}, m);
    EXPECT_EQ(a.startAngle, -45.0);
    EXPECT_DOUBLE_EQ(a.endAngle, 45.0);
    EXPECT_EQ(a.startDepth, 0.0);
    EXPECT_DOUBLE_EQ(a.endDepth, 3.85);
    const sequence::ROI b = sequenceRoiFromPrescan({42, 85, 0, 1000}, m);
    EXPECT_DOUBLE_EQ(b.startElement, 42.0);
    EXPECT_DOUBLE_EQ(b.endElement, 85.0);
    // Without a sampling rate the depths stay 0; lines still map.
    prescan::Metrics still = m;
    still.samplingRate = 0.0;
    const sequence::ROI c = sequenceRoiFromPrescan({42, 85, 0, 1000}, still);
    EXPECT_EQ(c.endDepth, 0.0);
    EXPECT_DOUBLE_EQ(c.endElement, 85.0);

    // The middle third of the lines, samples of 2 cm (519.48) and 4 cm (1038.96).
    EXPECT_EQ(prescanRoiFromMetrics(m), (prescan::ROI{42, 85, 519, 1039}));
    prescan::Metrics sixteen = m;
    sixteen.lineDensity = 16;
    sixteen.samplingRate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(prescanRoiFromMetrics(sixteen), (prescan::ROI{5, 10, 0, 0}));
    prescan::Metrics backwards = m;
    backwards.vsound = -1540.0;
    // A negative speed of sound would give negative samples; they become 0, and the lines are not
    // affected.
    EXPECT_EQ(prescanRoiFromMetrics(backwards), (prescan::ROI{42, 85, 0, 0}));
}

// The first prefix belongs to the result, the others to the arguments in order. That is why the
// scan conversion, with a result and two arguments, needs three prefixes, and the metrics
// transform, with one argument, needs two.
TEST(Transform, NamesFollowPrefixesAndCounts) {
    EXPECT_EQ(
        makeTransform(ContextTransform::viewportToScanConvert, {"", "b/color ", ""})->inputs(),
        (Names{"b/color x", "b/color y", "b/color width", "b/color height", "top", "bottom",
               "horizontal offset"}));
    EXPECT_EQ(makeTransform(ContextTransform::prescanToSequence, {"pw ", "pw ", "pw "})->outputs(),
              (Names{"pw start depth", "pw end depth", "pw start element", "pw end element",
                     "pw start angle", "pw end angle"}));
    const auto roi = makeTransform(ContextTransform::metricsToRoi, {});
    EXPECT_EQ(roi->inputs(), (Names{"line density", "sampling rate", "first angle", "last angle",
                                    "first element", "last element", "vsound"}));
    EXPECT_EQ(roi->outputs(), (Names{"start line", "end line", "start sample", "end sample"}));

    // A list of the wrong length throws, unless it is empty: an empty one means no prefixes, as in
    // the metrics case above.
    const struct {
        ContextTransform kind;
        std::size_t given;
        const char* error;
    } wrong[] = {
        {ContextTransform::metricsToRoi, 3,
         "Transform provides 3 prefixes rather than the expected 2"},
        {ContextTransform::viewportToScanConvert, 1,
         "Transform provides 1 prefixes rather than the expected 3"},
        {ContextTransform::decimationToSamplingRate, 4,
         "Transform provides 4 prefixes rather than the expected 3"},
    };
    for (const auto& c : wrong) {
        // The parentheses matter: they build a list of c.given equal prefixes.
        EXPECT_EQ(errorOf([&] { makeTransform(c.kind, Names(c.given, "x ")); }), c.error);
    }
    // A value outside the enumeration gives a null pointer, not an exception, so a caller has to
    // check for it.
    EXPECT_EQ(makeTransform(static_cast<ContextTransform>(4), {}), nullptr);
    EXPECT_EQ(makeTransform(static_cast<ContextTransform>(-1), {}), nullptr);
}

// Covers the three ways an evaluation can end. A missing input writes nothing, a complete set
// writes every field even when the results equal the previous ones, and a wrong kind throws.
TEST(Transform, WritesEveryFieldOnEachCompleteEvaluation) {
    const auto transform =
        makeTransform(ContextTransform::viewportToScanConvert, {"", "b/color ", ""});
    FakeParameters p;
    p.bind(*transform);
    p.values = {{"b/color x", Quantity(0)},       {"b/color y", Quantity(0)},
                {"b/color width", Quantity(640)}, {"b/color height", Quantity(480)},
                {"top", Quantity(0, U::um)},      {"horizontal offset", Quantity(0, U::um)}};
    // "bottom" has no value: nothing is written.
    transform->evaluate();
    EXPECT_TRUE(p.writes.empty());

    p.values["bottom"] = Quantity(4.8, U::cm);
    transform->evaluate();
    transform->evaluate();
    // Two evaluations with unchanged inputs give six writes, so the transform does not filter
    // equal values itself.
    EXPECT_EQ(p.writtenNames(),
              (Names{"pixel size", "origin x", "origin y", "pixel size", "origin x", "origin y"}));
    // 4.8 cm are 48000 um, spread over 480 rows: 100 um per pixel. The origin lies half the width
    // to the left, 320 * 100 = 32000 um.
    EXPECT_EQ(p.written("pixel size"), Quantity(100, U::um));
    EXPECT_EQ(p.written("origin x"), Quantity(-32000, U::um));
    EXPECT_EQ(p.written("origin y"), Quantity(0, U::um));

    // A wrong kind leaves the evaluation with its error, before any write.
    p.writes.clear();
    p.values["top"] = std::string("deep");
    EXPECT_EQ(errorOf([&] { transform->evaluate(); }),
              "Attempt to retrieve parameter 'equation' as type quantity when type is string");
    // Inputs are thus read before the first output is written, so an error cannot leave half a
    // result behind.
    EXPECT_TRUE(p.writes.empty());
}

// Runs the two region transforms through names and units. Input and output share a prefix here,
// which is possible because the field names of the metrics, the line region and the depth region
// differ.
TEST(Transform, RegionTransformsWriteWithUnits) {
    const auto sequenceRoi =
        makeTransform(ContextTransform::prescanToSequence, {"color ", "color ", "color "});
    FakeParameters p;
    p.bind(*sequenceRoi);
    setMetrics(p, "color ", metrics128());
    p.values["color start line"] = Quantity(42);
    p.values["color end line"] = Quantity(85);
    p.values["color start sample"] = Quantity(0);
    p.values["color end sample"] = Quantity(1000);
    sequenceRoi->evaluate();
    EXPECT_EQ(p.written("color end depth"), Quantity(3.85, U::cm));
    EXPECT_EQ(p.written("color start element"), Quantity(42));
    // Only the unit is checked here; the angle values are covered by the test of the region
    // functions.
    EXPECT_EQ(p.written("color end angle").unit, boost::make_optional(U::degrees));

    const auto prescanRoi = makeTransform(ContextTransform::metricsToRoi, {"b ", "b "});
    FakeParameters q;
    q.bind(*prescanRoi);
    setMetrics(q, "b ", metrics128());
    prescanRoi->evaluate();
    EXPECT_EQ(q.writtenNames(),
              (Names{"b start line", "b end line", "b start sample", "b end sample"}));
    // The end sample belongs to 4 cm at 20 MHz. Counts such as this are written without a unit.
    EXPECT_EQ(q.written("b end sample"), Quantity(1039));
}

// The predicate gets the index of a field in the result, so 1 picks "origin x". A skipped output
// is still declared in outputs(); only the write is left out.
TEST(Transform, SkipLeavesFieldsUnwrittenButListed) {
    const auto transform = std::make_shared<detail::TransformImpl<ScanConvert, Rect, ViewPort>>(
        &scanConvertFromViewPort, Names{}, [](std::size_t index) { return index == 1; });
    EXPECT_EQ(transform->outputs(), (Names{"pixel size", "origin x", "origin y"}));
    FakeParameters p;
    p.bind(*transform);
    p.values = {{"x", Quantity(0)},
                {"y", Quantity(0)},
                {"width", Quantity(640)},
                {"height", Quantity(480)},
                {"top", Quantity(0, U::um)},
                {"bottom", Quantity(48000, U::um)},
                {"horizontal offset", Quantity(0, U::um)}};
    transform->evaluate();
    EXPECT_EQ(p.writtenNames(), (Names{"pixel size", "origin y"}));
}

// The transform also takes a function that may return no result. All three arguments need complete
// values, even the two the closure ignores, because a missing input would end the evaluation
// before the call and the first check would prove nothing.
TEST(Transform, OptionalResultWritesNothingWhenAbsent) {
    // A closure whose output may be missing, with three inputs.
    bool give = false;
    // The closure holds a reference to the flag, so changing it later switches the same transform
    // from no result to a result. The flag is declared first and outlives the transform.
    const auto transform = std::make_shared<
        detail::TransformImpl<boost::optional<ViewPort>, Rect, ScanConvert, prescan::ROI>>(
        [&give](const Rect& rect, const ScanConvert&,
                const prescan::ROI&) -> boost::optional<ViewPort> {
            if (!give) {
                return boost::none;
            }
            return ViewPort{0.0, static_cast<double>(rect.height), 0.0};
        },
        Names{"out ", "r ", "s ", "i "});
    FakeParameters p;
    p.bind(*transform);
    p.values = {{"r x", Quantity(0)},
                {"r y", Quantity(0)},
                {"r width", Quantity(1)},
                {"r height", Quantity(7)},
                {"s pixel size", Quantity(1, U::um)},
                {"s origin x", Quantity(0, U::um)},
                {"s origin y", Quantity(0, U::um)},
                {"i start line", Quantity(0)},
                {"i end line", Quantity(1)},
                {"i start sample", Quantity(0)},
                {"i end sample", Quantity(1)}};
    transform->evaluate();
    EXPECT_TRUE(p.writes.empty());
    give = true;
    transform->evaluate();
    EXPECT_EQ(p.written("out bottom"), Quantity(7, U::um));
}

// The three contexts share one list of transforms. The comparison includes order and prefixes, so
// a new or moved built-in transform has to be entered here as well.
TEST(Transform, DefaultContextsListEveryContextOnce) {
    const std::vector<ContextInfo> contexts = defaultContexts();
    ASSERT_EQ(contexts.size(), 3u);
    EXPECT_EQ(contexts[0].type, Context::main);
    EXPECT_EQ(contexts[1].type, Context::listen);
    EXPECT_EQ(contexts[2].type, Context::reviewVideo);
    const std::vector<TransformInfo> expected{
        {ContextTransform::viewportToScanConvert, {"", "b/color ", ""}},
        {ContextTransform::prescanToSequence, {"color ", "color ", "color "}},
        {ContextTransform::prescanToSequence, {"m ", "m ", "m "}},
        {ContextTransform::prescanToSequence, {"pw ", "pw ", "pw "}},
        {ContextTransform::prescanToSequence, {"vibro ", "vibro ", "vibro "}},
        {ContextTransform::prescanToSequence, {"strain ", "strain ", "strain "}},
        {ContextTransform::decimationToSamplingRate, {"b ", "", "probe::"}},
    };
    for (const ContextInfo& context : contexts) {
        EXPECT_EQ(context.transforms, expected);
    }
}

TEST(Transform, MainContextRunsInACollection) {
    // The built-in list over a real collection: registration adds every name, a change of
    // the display rectangle reaches the scan conversion on the next pass, and equal writes
    // report nothing.
    int reports = 0;
    // Counts the reports of the collection, so that the end of the test can tell a quiet
    // evaluation from one that triggers further work.
    Collection collection([&](const std::weak_ptr<Assignments>&) { ++reports; });
    std::vector<std::shared_ptr<Notifier>> transforms;
    const std::vector<ContextInfo> contexts = defaultContexts();
    for (const TransformInfo& info : contexts.front().transforms) {
        transforms.push_back(makeTransform(info.transform, info.prefixes));
    }
    const auto assignments = Assignments::create(collection, transforms, {});
    // These two names come from different transforms, one an input and one an output, so both
    // kinds are registered. Both must exist although nothing has been given a value yet.
    ASSERT_NE(collection.find("probe::defaults::max steering angle"), nullptr);
    ASSERT_NE(collection.find("strain end angle"), nullptr);
    EXPECT_TRUE(collection.find("pixel size")->isEmpty());

    collection.set({{"b/color x", Quantity(0)},
                    {"b/color y", Quantity(0)},
                    {"b/color width", Quantity(640)},
                    {"b/color height", Quantity(480)},
                    {"top", Quantity(0, U::um)},
                    {"bottom", Quantity(48000, U::um)},
                    {"horizontal offset", Quantity(0, U::um)}});
    // Only the scan conversion has its inputs at this point. The other transforms in the list lack
    // values and must not disturb the pass.
    assignments->evaluate();
    EXPECT_EQ(collection.find("origin x")->asQuantity(), Quantity(-32000, U::um));

    collection.set({{"b/color width", Quantity(320)}});
    // Reset after the set, so that only reports caused by the evaluation itself are counted.
    reports = 0;
    assignments->evaluate();
    // The height is unchanged, so a pixel remains 100 um and the origin moves to -(320 / 2) * 100
    // = -16000 um.
    EXPECT_EQ(collection.find("origin x")->asQuantity(), Quantity(-16000, U::um));
    EXPECT_EQ(reports, 0); // nothing the transforms read changed
}

} // namespace
} // namespace qov::parameter
