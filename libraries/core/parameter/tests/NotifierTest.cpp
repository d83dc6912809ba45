/*
 * Checks how a notifier turns named parameter values into typed records for a callback. A test
 * makes the notifier, binds it to a map of values, calls evaluate() and compares what the callback
 * received. Fields are read in the order of inputs(), converted to the unit of the field and
 * checked against its bounds. A missing required value or one out of bounds suppresses the
 * delivery silently, while a wrong unit or type throws. One test replaces the map by a real
 * Collection with Assignments, and the last checks the text form of values.
 */
#include "core/parameter/MakeNotifier.h"

#include "core/display/DisplayControls.h"
#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/display/ScanConvert.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/parameter/ScanOptions.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/parameter/ValueText.h"
#include "core/prescan/GateSize.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/prescan/Steer.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using U = UnitType;

/// Serves fixed values and records every name asked for.
struct Values {
    // The closure captures `this` and looks into the live map, so a test can change `values` after
    // binding and the next evaluate() sees it. The object must therefore stay in place for as long
    // as a bound notifier is evaluated. A name not in the map gives an empty OptionalValue, which
    // stands for a parameter without a value.
    ValueReader reader() {
        return [this](const std::string& name) {
            asked.push_back(name);
            const auto it = values.find(name);
            return it == values.end() ? OptionalValue() : it->second;
        };
    }
    std::map<std::string, OptionalValue> values;
    // Grows over successive evaluations in the order of reading, so a test clears it first when it
    // wants the names of a single evaluate().
    std::vector<std::string> asked;
};

/// Binds a notifier to `source` and collects what it delivers.
template <class R>
struct Delivered {
    std::vector<R> records;
    // Captures `this`, so a Delivered must not move or go away while a notifier may still call
    // back. Every delivery is appended, which lets the tests count repeated ones.
    RecordCallback<R> callback() {
        return [this](const R& record) { records.push_back(record); };
    }
};

// An empty writer is enough here because a notifier reads inputs and has no outputs to write.
void bindTo(Notifier& notifier, Values& source) {
    notifier.bind(source.reader(), ValueWriter());
}

TEST(Notifier, NamesFollowTheFieldsUnderThePrefix) {
    Delivered<prescan::Metrics> metrics;
    // The prefix is put before the field name as it stands, so its trailing space is what
    // separates "pw" from "line density".
    const auto notifier = makeNotifier(metrics.callback(), "pw ");
    EXPECT_EQ(notifier->inputs(),
              (std::vector<std::string>{"pw line density", "pw sampling rate", "pw first angle",
                                        "pw last angle", "pw first element", "pw last element",
                                        "pw vsound"}));
    EXPECT_TRUE(notifier->outputs().empty());

    // With several record types the names follow the order of the template arguments, GateInfo,
    // then TimeFrame, then Rect, and one prefix applies to all eight.
    const auto combined =
        makeNotifier(RecordCallback<GateInfo, TimeFrame, Rect>([](auto&&...) {}), "spectrum ");
    EXPECT_EQ(combined->inputs(),
              (std::vector<std::string>{"spectrum top", "spectrum bottom", "spectrum start time",
                                        "spectrum time per line", "spectrum x", "spectrum y",
                                        "spectrum width", "spectrum height"}));
    Delivered<ScanConvert> scan;
    // Without a prefix argument the names of this record stand bare.
    EXPECT_EQ(makeNotifier(scan.callback())->inputs(),
              (std::vector<std::string>{"pixel size", "origin x", "origin y"}));
}

TEST(Notifier, DeliversWithinBoundsAndStopsAtTheFirstFailure) {
    Values source;
    Delivered<ScanConvert> scan;
    const auto notifier = makeNotifier(scan.callback());
    bindTo(*notifier, source);
    // Lengths arrive in µm whatever unit they were set in: 0.2 mm becomes 200 and 1 cm becomes
    // 10000. The third value is already in µm and needs no conversion, hence the exact comparison
    // below.
    source.values = {{"pixel size", Quantity(0.2, U::mm)},
                     {"origin x", Quantity(1, U::cm)},
                     {"origin y", Quantity(-1e6, U::um)}};
    notifier->evaluate();
    notifier->evaluate();
    ASSERT_EQ(scan.records.size(), 2u) << "no comparison with the last record";
    EXPECT_NEAR(scan.records[0].pixelSize, 200.0, 1e-9);
    EXPECT_NEAR(scan.records[0].originX, 10000.0, 1e-9);
    EXPECT_EQ(scan.records[0].originY, -1e6) << "a value at a bound is delivered";

    // Zero is out of bounds for the pixel size. Reading ends there, so neither origin is asked
    // for, and the failure is silent.
    source.values["pixel size"] = Quantity(0, U::um);
    source.asked.clear();
    EXPECT_NO_THROW(notifier->evaluate());
    EXPECT_EQ(scan.records.size(), 2u);
    EXPECT_EQ(source.asked, std::vector<std::string>{"pixel size"});

    // A valid pixel size is needed again, or reading would stop before it reaches "origin y", the
    // field under test from here on.
    source.values["pixel size"] = Quantity(1, U::um);
    // One µm below the bound of -1e6 that was delivered above.
    source.values["origin y"] = Quantity(-1000001, U::um);
    EXPECT_NO_THROW(notifier->evaluate());
    source.values["origin y"] = Quantity(std::nan(""), U::um);
    EXPECT_NO_THROW(notifier->evaluate());
    EXPECT_EQ(scan.records.size(), 2u) << "just outside a bound, or NaN, is absent";

    // Unlike a value out of bounds, a value that cannot be converted is an error that leaves
    // evaluate(). The same holds for a value of another type, such as the boolean below.
    source.values["origin y"] = Quantity(3);
    EXPECT_EQ(errorOf([&] { notifier->evaluate(); }), "Cannot convert from unitless to µm");
    source.values["origin y"] = true;
    EXPECT_EQ(errorOf([&] { notifier->evaluate(); }),
              "Attempt to retrieve parameter 'equation' as type quantity when type is boolean");
}

// Every gain field is needed; the flag is asked for only after the five numbers pass.
TEST(Notifier, UserControlsNeedEveryField) {
    Values source;
    Delivered<UserControlsCalc> controls;
    const auto notifier = makeNotifier(controls.callback());
    EXPECT_EQ(notifier->inputs(),
              (std::vector<std::string>{"top gain", "center gain", "bottom gain", "target depth",
                                        "gamma offset", "autoGainEnabled"}));
    bindTo(*notifier, source);
    // The target depth is set in mm but expected as 4, since the record holds it in cm. The gains
    // of -20 and 20 dB are accepted as they are.
    source.values = {{"top gain", Quantity(-20, U::dB)},   {"center gain", Quantity(3, U::dB)},
                     {"bottom gain", Quantity(20, U::dB)}, {"target depth", Quantity(40, U::mm)},
                     {"gamma offset", Quantity(0.5)},      {"autoGainEnabled", true}};
    notifier->evaluate();
    ASSERT_EQ(controls.records.size(), 1u);
    EXPECT_EQ(controls.records[0], (UserControlsCalc{-20, 3, 20, 4, 0.5, true}));

    // Unlike the display flags tested further down, this flag has no default, so its absence
    // suppresses the whole record.
    source.values.erase("autoGainEnabled");
    notifier->evaluate();
    EXPECT_EQ(controls.records.size(), 1u) << "an absent flag does not default";

    // The flag is present again, so the gain of 20.5 dB is the sole reason for the missing
    // delivery. The names asked for show that reading stopped at that second field.
    source.values["autoGainEnabled"] = false;
    source.values["center gain"] = Quantity(20.5, U::dB);
    source.asked.clear();
    notifier->evaluate();
    EXPECT_EQ(controls.records.size(), 1u);
    EXPECT_EQ(source.asked, (std::vector<std::string>{"top gain", "center gain"}));

    // The center gain goes back into range so that reading gets as far as the gamma offset, which
    // has to be unitless.
    source.values["center gain"] = Quantity(0, U::dB);
    source.values["gamma offset"] = Quantity(0.1, U::dB);
    EXPECT_EQ(errorOf([&] { notifier->evaluate(); }), "Cannot convert from dB to unitless");
}

TEST(Notifier, IntegerAndDefaultedFields) {
    Values source;
    Delivered<prescan::Metrics> metrics;
    const auto notifier = makeNotifier(metrics.callback(), "");
    bindTo(*notifier, source);
    // "pw"-style names are not needed with an empty prefix. The map leaves out "vsound" on
    // purpose, to show that a field with a default does not hold back the record.
    source.values = {{"line density", Quantity(15.9)},
                     {"sampling rate", Quantity(40, U::MHz)},
                     {"first angle", Quantity(-30, U::degrees)},
                     {"last angle", Quantity(30, U::degrees)},
                     {"first element", Quantity(0)},
                     {"last element", Quantity(63)}};
    notifier->evaluate();
    EXPECT_TRUE(metrics.records.empty()) << "15.9 truncates to 15, below the minimum";
    source.values["line density"] = Quantity(2048);
    notifier->evaluate();
    ASSERT_EQ(metrics.records.size(), 1u);
    EXPECT_EQ(metrics.records[0].lineDensity, 2048u);
    EXPECT_EQ(metrics.records[0].vsound, 1540.0) << "vsound keeps its default";

    Delivered<prescan::ROI> roi;
    const auto region = makeNotifier(roi.callback(), "pw ");
    bindTo(*region, source);
    source.values = {{"pw start line", Quantity(-0.5)},
                     {"pw end line", Quantity(10)},
                     {"pw start sample", Quantity(4096)},
                     {"pw end sample", Quantity(4097)}};
    region->evaluate();
    EXPECT_TRUE(roi.records.empty());
    source.values["pw end sample"] = Quantity(4096);
    region->evaluate();
    ASSERT_EQ(roi.records.size(), 1u);
    EXPECT_EQ(roi.records[0].startLine, 0u);
    // -1 does not truncate to 0 as -0.5 did. It cannot be represented in uint32, and the failed
    // conversion throws instead of counting as out of bounds.
    source.values["pw start line"] = Quantity(-1);
    EXPECT_EQ(errorOf([&] { region->evaluate(); }),
              "Failed to convert -1 to uint32: bad numeric conversion: negative overflow");

    Delivered<Rect> rect;
    const auto rectangle = makeNotifier(rect.callback(), "");
    bindTo(*rectangle, source);
    // Truncation goes toward zero for signed fields too: -3.7 becomes -3, where rounding down
    // would give -4, and 2.9 becomes 2.
    source.values = {{"x", Quantity(-3.7)},
                     {"y", Quantity(0)},
                     {"width", Quantity(2.9)},
                     {"height", Quantity(1)}};
    rectangle->evaluate();
    ASSERT_EQ(rect.records.size(), 1u);
    EXPECT_EQ(rect.records[0], (Rect{-3, 0, 2, 1}));

    Delivered<DisplayControls> display;
    const auto controls = makeNotifier(display.callback());
    // The source still holds only the values of the rectangle, so no display flag is found and the
    // record consists of defaults.
    bindTo(*controls, source);
    controls->evaluate();
    ASSERT_EQ(display.records.size(), 1u) << "every display flag defaults to false";
    EXPECT_EQ(display.records[0], DisplayControls{});
}

TEST(Notifier, UnitsAndBoundsOfTheSmallRecords) {
    Values source;
    Delivered<prescan::Steer> steer;
    Delivered<prescan::GateSize> gate;
    Delivered<ViewPort> view;
    Delivered<GateInfo> edges;
    Delivered<TimeFrame> time;
    Delivered<ScanOptions> options;
    // The order matters at the end of the test, where the gate size notifier is picked by its
    // index 1.
    const std::vector<std::shared_ptr<Notifier>> notifiers = {
        makeNotifier(steer.callback(), "color "),
        makeNotifier(gate.callback(), "pw "),
        makeNotifier(view.callback()),
        makeNotifier(edges.callback(), "pw "),
        makeNotifier(time.callback(), ""),
        makeNotifier(options.callback())};
    for (const auto& notifier : notifiers) {
        bindTo(*notifier, source);
    }
    const auto evaluateAll = [&] {
        for (const auto& notifier : notifiers) {
            notifier->evaluate();
        }
    };
    // Several values are set in a unit other than the one delivered: 0.05 cm arrives as 0.5 mm, 10
    // cm as 100000 µm and 1 s as 1000 ms. The steering angle of 90 degrees is a bound and still
    // passes.
    source.values = {{"color steer", Quantity(90, U::degrees)},
                     {"pw gate size", Quantity(0.05, U::cm)},
                     {"top", Quantity(2, U::cm)},
                     {"bottom", Quantity(10, U::cm)},
                     {"horizontal offset", Quantity(0, U::mm)},
                     {"pw top", Quantity(3, U::cm)},
                     {"pw bottom", Quantity(40, U::mm)},
                     {"start time", Quantity(0, U::ms)},
                     {"time per line", Quantity(1, U::s)},
                     {"user gamma", Quantity(10)},
                     {"performanceMode", true}};
    evaluateAll();
    ASSERT_EQ(steer.records.size(), 1u);
    EXPECT_EQ(steer.records[0].angle, 90.0);
    ASSERT_EQ(gate.records.size(), 1u);
    EXPECT_NEAR(gate.records[0].size, 0.5, 1e-12);
    ASSERT_EQ(view.records.size(), 1u);
    EXPECT_NEAR(view.records[0].bottom, 100000.0, 1e-6);
    ASSERT_EQ(edges.records.size(), 1u);
    // The edges are kept as quantities with their units, not as plain numbers in a fixed unit.
    EXPECT_EQ(edges.records[0], (GateInfo{Quantity(3, U::cm), Quantity(40, U::mm)}));
    ASSERT_EQ(time.records.size(), 1u);
    EXPECT_NEAR(time.records[0].timePerLine, 1000.0, 1e-9);
    ASSERT_EQ(options.records.size(), 1u);

    // One value is moved out of bounds for each of four records. The gate size is left alone, so
    // its count rises to 2 and proves that the second round did run.
    source.values["color steer"] = Quantity(90.5, U::degrees);
    source.values["bottom"] = Quantity(150, U::cm);
    source.values["start time"] = Quantity(-1, U::ms);
    source.values["user gamma"] = Quantity(0.05);
    evaluateAll();
    EXPECT_EQ(steer.records.size(), 1u);
    EXPECT_EQ(view.records.size(), 1u);
    EXPECT_EQ(time.records.size(), 1u);
    EXPECT_EQ(options.records.size(), 1u);
    EXPECT_EQ(gate.records.size(), 2u);

    source.values["pw gate size"] = Quantity(1);
    EXPECT_EQ(errorOf([&] { notifiers[1]->evaluate(); }), "Cannot convert from unitless to mm");
}

TEST(Notifier, CombinedRecordsAreAllReadAndDeliveredTogether) {
    Values source;
    int calls = 0;
    const auto notifier =
        makeNotifier(RecordCallback<GateInfo, TimeFrame, Rect>(
                         [&](const GateInfo&, const TimeFrame& time, const Rect& rect) {
                             ++calls;
                             EXPECT_EQ(time.startTime, 5.0);
                             EXPECT_EQ(rect.width, 640u);
                         }),
                     "spectrum ");
    bindTo(*notifier, source);
    // The two gate edges are left out, so one of the three records cannot be built.
    source.values = {{"spectrum start time", Quantity(5, U::ms)},
                     {"spectrum time per line", Quantity(1, U::ms)},
                     {"spectrum x", Quantity(0)},
                     {"spectrum y", Quantity(0)},
                     {"spectrum width", Quantity(640)},
                     {"spectrum height", Quantity(480)}};
    notifier->evaluate();
    EXPECT_EQ(calls, 0);
    // GateInfo gives up after "spectrum top", which is 1 name, then TimeFrame asks for 2 and Rect
    // for 4, together 7.
    EXPECT_EQ(source.asked.size(), 7u) << "the gate failed, the other two were still read";
    source.values["spectrum top"] = Quantity(1, U::cm);
    source.values["spectrum bottom"] = Quantity(2, U::cm);
    notifier->evaluate();
    EXPECT_EQ(calls, 1);
}

TEST(Notifier, SingleValues) {
    Values source;
    std::vector<bool> flags;
    std::vector<Quantity> quantities;
    // A single value is bound under its full name, with no prefix. The std::function type tells
    // makeNotifier whether to expect a boolean or a quantity.
    const auto flag = makeNotifier(
        "pwModeEnabled", std::function<void(bool)>([&](bool value) { flags.push_back(value); }));
    const auto prf = makeNotifier("pwPrf", std::function<void(Quantity)>([&](Quantity value) {
                                      quantities.push_back(value);
                                  }));
    EXPECT_EQ(flag->inputs(), std::vector<std::string>{"pwModeEnabled"});
    EXPECT_TRUE(prf->outputs().empty());
    bindTo(*flag, source);
    bindTo(*prf, source);
    flag->evaluate();
    prf->evaluate();
    EXPECT_TRUE(flags.empty() && quantities.empty()) << "silent without a value";

    source.values = {{"pwModeEnabled", true}, {"pwPrf", Quantity(2.5, U::kHz)}};
    flag->evaluate();
    prf->evaluate();
    EXPECT_EQ(flags, std::vector<bool>{true});
    EXPECT_EQ(quantities, std::vector<Quantity>{Quantity(2.5, U::kHz)}) << "not converted";

    // A value of the wrong type throws, and the message carries the parameter's name, whereas a
    // missing value was passed over in silence above.
    source.values["pwModeEnabled"] = Quantity(1);
    EXPECT_EQ(errorOf([&] { flag->evaluate(); }),
              "Attempt to retrieve parameter 'pwModeEnabled' as type boolean when type is "
              "quantity");
}

TEST(Notifier, ThroughAssignmentsUntilTheOwnerDropsIt) {
    Collection collection([](std::weak_ptr<Assignments>) {});
    Delivered<prescan::Metrics> metrics;
    // Not const, because the test later gives up its pointer to the notifier.
    auto notifier = makeNotifier(metrics.callback(), "b ");
    const auto assignments = Assignments::create(collection, {notifier}, {});
    ASSERT_TRUE(collection.find("b vsound")) << "binding adds every input name";
    EXPECT_TRUE(metrics.records.empty());
    const std::map<std::string, Quantity> values = {{"b line density", Quantity(128)},
                                                    {"b sampling rate", Quantity(40, U::MHz)},
                                                    {"b first angle", Quantity(-30, U::degrees)},
                                                    {"b last angle", Quantity(30, U::degrees)},
                                                    {"b first element", Quantity(0)},
                                                    {"b last element", Quantity(127)}};
    // Setting the parameters delivers nothing by itself: exactly one record exists after the
    // evaluate() that follows. "b vsound" exists in the collection but stays empty, so its default
    // is used.
    for (const auto& [name, value] : values) {
        collection.get(name)->setValue(value);
    }
    assignments->evaluate();
    ASSERT_EQ(metrics.records.size(), 1u);
    EXPECT_EQ(metrics.records[0].vsound, 1540.0);
    // This was the last owning pointer. The assignments do not keep the notifier alive, so
    // evaluating them again reaches no callback.
    notifier.reset();
    assignments->evaluate();
    EXPECT_EQ(metrics.records.size(), 1u);
}

TEST(ValueText, WritesWhatParseValueReads) {
    EXPECT_EQ(valueText(Quantity(2.5, U::kHz)), "2.5 kHz");
    EXPECT_EQ(valueText(Quantity(3)), "3");
    EXPECT_EQ(valueText(true), "true");
    // Strings are written unchanged, including braces and the trailing space.
    EXPECT_EQ(valueText(std::string("{a} + 1 ")), "{a} + 1 ");
    // Numbers keep 17 significant digits, enough to read back the same double. 0.3 has no exact
    // binary form and shows it, while 2.5 has one and stays short.
    EXPECT_EQ(valueText(Quantity(0.3)), "0.29999999999999999");
}

} // namespace
} // namespace qov::parameter
