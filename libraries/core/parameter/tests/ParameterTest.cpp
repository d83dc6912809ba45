/*
 * Checks a parameter that holds a boolean, string or quantity, announces changes through signals
 * and may be bound to an equation over other parameters. The first value fixes the type and units;
 * later quantities are converted to those units, clamped to the range and announced if they differ
 * from the stored value. setValueString() resolves the inputs of an equation, binds to them and
 * evaluates. When an input changes, its dependents are updated before the input stores its new
 * value, so a dependent that throws leaves the input as it was. Pool supplies parameters by name
 * and Recorder counts the signals.
 */
#include "core/parameter/Parameter.h"

#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

using parameter::ChangingUnits;
using parameter::Info;
using test::errorOf;
using U = UnitType;

/// Counts the signals of one parameter and keeps the values announced.
struct Recorder {
    // Both slots capture `this`, so a Recorder must stay where it was built. It hears only what
    // happens after its construction, which is why tests create it after the setup they do not
    // want to count.
    explicit Recorder(Parameter& p)
        : values(p.valueChanged.connect(
              [this](const std::string&, const Parameter::Value& v) { announced.push_back(v); })),
          ranges(p.rangeChanged.connect([this] { ++rangeChanges; })) {}

    std::vector<Parameter::Value> announced;
    int rangeChanges = 0;
    // Declared after the data the slots write to: members are destroyed in reverse order, so both
    // connections are cut before `announced` and the counter go away.
    boost::signals2::scoped_connection values;
    boost::signals2::scoped_connection ranges;
};

// Omitted bounds mean there is no limit. Passing boost::none as units defines a unitless
// parameter, which is not the same as one whose units are still unknown.
Info definition(std::string id, boost::optional<U> units, boost::optional<double> min = {},
                boost::optional<double> max = {}, boost::optional<double> step = {}) {
    return {std::move(id), "", units, min, max, step};
}

/// Parameters by name, as a collection would resolve equation inputs.
struct Pool {
    // Creates an empty parameter on first use, so a bare `pool["a"];` is enough to make an input
    // exist. The map holds pointers, so the returned reference stays valid until that entry is
    // erased.
    Parameter& operator[](const std::string& name) {
        auto& entry = parameters[name];
        if (!entry) {
            entry = std::make_unique<Parameter>(name);
        }
        return *entry;
    }
    // Unlike operator[], the resolver never creates a parameter: an unknown name gives nullptr,
    // which lets tests provoke a missing input. It also records the names in the order they are
    // asked for.
    Parameter::Resolver resolver() {
        return [this](const std::string& name) -> Parameter* {
            resolved.push_back(name);
            const auto it = parameters.find(name);
            return it == parameters.end() ? nullptr : it->second.get();
        };
    }
    std::map<std::string, std::unique_ptr<Parameter>> parameters;
    std::vector<std::string> resolved;
};

TEST(Parameter, EqualValuesAreNotAnnounced) {
    Parameter p(definition("depth", U::mm));
    Recorder recorder(p);
    p.setValue(Quantity(20, U::mm));
    p.setValue(Quantity(20, U::mm));
    // 2 cm is converted to 20 mm before the comparison, so it counts as equal and is not
    // announced.
    p.setValue(Quantity(2, U::cm));
    ASSERT_EQ(recorder.announced.size(), 1u);
    EXPECT_EQ(std::get<Quantity>(recorder.announced[0]), Quantity(20, U::mm));

    Parameter text("mode");
    Recorder textRecorder(text);
    // A literal and a std::string with the same text are equal values, so "curved" is announced
    // once and "linear" makes two.
    text.setValue("curved");
    text.setValue(std::string("curved"));
    text.setValue("linear");
    EXPECT_EQ(textRecorder.announced.size(), 2u);
}

TEST(Parameter, QuantitiesAreConvertedAndClamped) {
    Parameter p(definition("depth", U::mm, 0.0, 10.0));
    Recorder recorder(p);
    // Conversion comes before clamping: 2 cm becomes 20 mm and is then cut to 10 mm. Clamping the
    // bare number 2 would have let it through.
    p.setValue(Quantity(2, U::cm));
    EXPECT_EQ(p.asQuantity(), Quantity(10, U::mm));
    EXPECT_EQ(p.asQuantity().unit, U::mm);
    p.setValue(Quantity(-3, U::mm));
    EXPECT_EQ(p.asDouble(), 0.0);
    p.setValue(Quantity(-1, U::cm)); // clamped to the stored 0 mm
    EXPECT_EQ(recorder.announced.size(), 2u);
    // The announced value is the one stored, seen before it is stored.
    EXPECT_EQ(std::get<Quantity>(recorder.announced[0]), Quantity(10, U::mm));
}

TEST(Parameter, FirstQuantityFixesTheUnits) {
    Parameter p("x");
    EXPECT_FALSE(p.hasUnits());
    // Before the first quantity the units are unknown, and asking for the range is an error rather
    // than an empty result.
    EXPECT_EQ(errorOf([&] { p.range(); }),
              "Attempt to access range of parameter 'x' with no units");
    p.setValue(Quantity(3, U::cm));
    EXPECT_TRUE(p.hasUnits());
    EXPECT_EQ(p.range().units, U::cm);
    // Later quantities are converted to the units of the first, so 40 mm is stored as 4 cm.
    p.setValue(Quantity(40, U::mm));
    EXPECT_EQ(p.asQuantity(), Quantity(4, U::cm));
    EXPECT_EQ(p.asQuantity().unit, U::cm);
    // A plain number is a unitless quantity and does not take on the stored units. The refused
    // call leaves the 4 cm in place.
    EXPECT_EQ(errorOf([&] { p.setValue(5.0); }),
              "Cannot convert from unitless to cm for variable 'x'");
    EXPECT_EQ(p.asDouble(), 4.0);

    Parameter unitless("gain");
    // A plain number fixes the parameter as unitless. Its units are then known, so range() works,
    // but the units it returns are empty.
    unitless.setValue(2.0);
    EXPECT_TRUE(unitless.hasUnits());
    EXPECT_FALSE(unitless.range().units);
    EXPECT_EQ(errorOf([&] { unitless.setValue(Quantity(1, U::dB)); }),
              "Cannot convert from dB to unitless for variable 'gain'");
}

TEST(Parameter, AllowingNewUnitsResetsFirst) {
    Parameter p(definition("prf", U::mm, 0.0, 100.0, 1.0));
    p.setValue(Quantity(5, U::mm));
    Recorder recorder(p);
    // mm cannot become kHz, so with Allow the parameter is reset before it takes the new value.
    // The old bounds go with the reset; the whole step gives one range change and one
    // announcement, with none for the empty state in between.
    p.setValue(Quantity(4, U::kHz), ChangingUnits::Allow);
    EXPECT_EQ(recorder.rangeChanges, 1);
    ASSERT_EQ(recorder.announced.size(), 1u);
    EXPECT_EQ(p.asQuantity().unit, U::kHz);
    EXPECT_EQ(p.asDouble(), 4.0);
    EXPECT_FALSE(p.range().max);

    // Convertible units are converted, as without Allow.
    p.setValue(Quantity(5000, U::Hz), ChangingUnits::Allow);
    EXPECT_EQ(p.asQuantity(), Quantity(5, U::kHz));
    EXPECT_EQ(p.asQuantity().unit, U::kHz);
    EXPECT_EQ(errorOf([&] { p.setValue(Quantity(1, U::mm), ChangingUnits::Disallow); }),
              "Cannot convert from mm to kHz for variable 'prf'");
}

TEST(Parameter, TheFirstValueFixesTheType) {
    Parameter p("mode");
    p.setValue("curved");
    EXPECT_EQ(errorOf([&] { p.setValue(true); }),
              "Attempt to change parameter 'mode' to type boolean when stored type is string");
    EXPECT_EQ(errorOf([&] { p.setValue(Quantity(1, U::mm)); }),
              "Attempt to change parameter 'mode' to type quantity when stored type is string");
    EXPECT_EQ(p.asString(), "curved");
    EXPECT_FALSE(p.hasUnits()) << "a rejected first quantity leaves the units unknown";
    // reset() also forgets the type, so a parameter that held a string can take a boolean next.
    p.reset();
    EXPECT_TRUE(p.isEmpty());
    p.setValue(true);
    EXPECT_TRUE(p.asBool());
}

TEST(Parameter, Getters) {
    Parameter p("n");
    // The integer and double getters read a quantity, which is why the messages name that type and
    // not a number type.
    EXPECT_EQ(errorOf([&] { p.asInt(); }),
              "Attempt to retrieve parameter 'n' as type quantity when type is empty");
    EXPECT_EQ(errorOf([&] { p.toVariant(); }),
              "Attempt to convert value 'n' empty value to variant");
    EXPECT_EQ(errorOf([&] { p.toString(); }),
              "Attempt to convert parameter whose value was not set to string");
    p.setValue(true);
    EXPECT_EQ(errorOf([&] { p.asString(); }),
              "Attempt to retrieve parameter 'n' as type string when type is boolean");
    EXPECT_EQ(errorOf([&] { p.asDouble(); }),
              "Attempt to retrieve parameter 'n' as type quantity when type is boolean");

    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Numbers beyond the int32
    // range stop at its limits and NaN gives 0. The last row rounds down to the largest int32
    // without leaving the range.
    const struct {
        double value;
        std::int32_t expected;
    } rounding[] = {{2.5, 3},          {-2.5, -3},          {2.4, 2}, {-2.4, -2},
                    {3e9, 2147483647}, {-3e9, -2147483648}, {NAN, 0}, {2147483647.4, 2147483647}};
    for (const auto& row : rounding) {
        Parameter number("x");
        number.setValue(row.value);
        EXPECT_EQ(number.asInt(), row.expected) << row.value;
    }
}

TEST(Parameter, TextForms) {
    // 0.1 is written with 17 significant digits, so the text identifies the exact double. The last
    // row shows that setValue() keeps an equation as plain text; binding takes setValueString().
    const struct {
        Parameter::Value value;
        const char* text;
    } rows[] = {
        {false, "false"},
        {Quantity(0.1, U::m), "0.10000000000000001 m"},
        {Quantity(2), "2"},
        {std::string("{a} + 1"), "{a} + 1"},
    };
    for (const auto& row : rows) {
        Parameter p("x");
        p.setValue(row.value);
        EXPECT_EQ(p.toString(), row.text);
    }
}

TEST(Parameter, NaNNeverSticks) {
    Parameter p("x");
    Recorder recorder(p);
    // NaN is not equal to itself, so the second one counts as a change and is announced too. With
    // the 1.0 that replaces it, this makes three.
    p.setValue(NAN);
    p.setValue(NAN);
    p.setValue(1.0);
    EXPECT_EQ(recorder.announced.size(), 3u);
    EXPECT_EQ(p.asDouble(), 1.0);
}

TEST(Parameter, MinAboveMaxIsRefused) {
    EXPECT_EQ(errorOf([] { Parameter p(definition("x", U::mm, 10.0, 5.0)); }),
              "Min (10) is greater than max (5) for parameter 'x'");
    // Equal bounds are allowed and pin the value to 5. The text "no error" is what errorOf returns
    // when nothing was thrown.
    EXPECT_EQ(errorOf([] { Parameter p(definition("x", U::mm, 5.0, 5.0)); }), "no error");
}

TEST(ParameterEquation, InputsAreResolvedOnceInNameOrder) {
    Pool pool;
    pool["a"].setValue(Quantity(2, U::mm));
    pool["b"].setValue(3.0);
    Parameter& x = pool["x"];
    // `b` comes first in the text and `a` twice, yet the resolver is asked once for each, in name
    // order. The result is 3 * 2 mm + 2 mm = 8 mm.
    x.setValueString("{b} * {a} + {a}", pool.resolver());
    EXPECT_EQ(pool.resolved, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(x.asQuantity(), Quantity(8, U::mm));

    // 1 cm is first converted to the input's own 10 mm, and the equation then gives 3 * 10 mm + 10
    // mm = 40 mm.
    pool["a"].setValue(Quantity(1, U::cm));
    EXPECT_EQ(x.asQuantity(), Quantity(40, U::mm));
    EXPECT_EQ(pool["a"].asQuantity(), Quantity(10, U::mm)) << "the input stores after the slot";
}

TEST(ParameterEquation, EachInputChangeReachesItsOwnReference) {
    // Names met in another order than their name order, and one of them twice.
    Pool pool;
    pool["z"].setValue(10.0);
    pool["a"].setValue(3.0);
    pool["m"].setValue(2.0);
    Parameter& x = pool["x"];
    // The first result is (10 - 3) * 2 + 10 = 24. Changing one input at a time then gives (20 - 3)
    // * 2 + 20 = 54, (20 - 5) * 2 + 20 = 50 and (20 - 5) * 1 + 20 = 35. A value landing in the
    // wrong reference would change these sums.
    x.setValueString("({z} - {a}) * {m} + {z}", pool.resolver());
    EXPECT_EQ(x.asDouble(), 24.0);
    pool["z"].setValue(20.0);
    EXPECT_EQ(x.asDouble(), 54.0);
    pool["a"].setValue(5.0);
    EXPECT_EQ(x.asDouble(), 50.0);
    pool["m"].setValue(1.0);
    EXPECT_EQ(x.asDouble(), 35.0);
}

TEST(ParameterEquation, MissingInputKeepsTheOldBinding) {
    Pool pool;
    pool["a"].setValue(1.0);
    Parameter& x = pool["x"];
    x.setValueString("{a} + 1", pool.resolver());
    EXPECT_EQ(x.asDouble(), 2.0);
    // `b` must be absent here, since the resolver would otherwise find it and the new equation
    // would bind.
    pool.parameters.erase("b");
    EXPECT_EQ(errorOf([&] { x.setValueString("{b} * {a}", pool.resolver()); }),
              "Cannot find input parameter 'b' when assigning parameter 'x' to equation "
              "'{b} * {a}'");
    // The failed call has not touched the earlier binding, so x still follows {a} + 1 and becomes
    // 6.
    pool["a"].setValue(5.0);
    EXPECT_EQ(x.asDouble(), 6.0);

    EXPECT_EQ(errorOf([&] { x.setValueString("{}", pool.resolver()); }).empty(), false);
    pool["a"].setValue(6.0);
    EXPECT_EQ(x.asDouble(), 7.0);
}

TEST(ParameterEquation, EmptyInputsBindAndEvaluateLater) {
    Pool pool;
    // These statements only create the inputs and leave them without a value.
    pool["a"];
    pool["b"];
    Parameter& x = pool["x"];
    x.setValue(Quantity(7, U::mm));
    Recorder recorder(x);
    // Binding works although the inputs are empty. The evaluation waits until both have a value,
    // so x keeps its 7 mm and announces nothing when just `a` is set.
    x.setValueString("{a} + {b}", pool.resolver());
    EXPECT_EQ(x.asQuantity(), Quantity(7, U::mm));
    pool["a"].setValue(Quantity(1, U::mm));
    EXPECT_TRUE(recorder.announced.empty());
    pool["b"].setValue(Quantity(2, U::mm));
    EXPECT_EQ(x.asQuantity(), Quantity(3, U::mm));
    EXPECT_EQ(recorder.announced.size(), 1u);
}

TEST(ParameterEquation, PlainTextsUnbind) {
    const struct {
        const char* text;
        Parameter::Value expected;
    } rows[] = {
        {"pi", Quantity(3.141592653589793)},
        {"12 mm", Quantity(12, U::mm)},
        {"abc", std::string("abc")},
    };
    for (const auto& row : rows) {
        Pool pool;
        pool["a"].setValue(1.0);
        Parameter& x = pool["x"];
        x.setValueString("{a} * 2", pool.resolver());
        x.reset(); // the plain text may be of another kind than the equation's result
        x.setValueString("{a} * 2", pool.resolver());
        x.reset();
        x.setValueString(row.text, pool.resolver());
        EXPECT_EQ(x.toVariant(), row.expected) << row.text;
        // If a binding to `a` had survived, x would now become 20 instead of keeping the plain
        // value.
        pool["a"].setValue(10.0);
        EXPECT_EQ(x.toVariant(), row.expected) << row.text << " keeps no binding";
    }
}

TEST(ParameterEquation, FailuresOfTheEquationLeaveValues) {
    Pool pool;
    pool["a"].setValue(Quantity(1, U::mm));
    Parameter& x = pool["x"];
    x.setValueString("{a} * 2", pool.resolver());
    // `b` holds a boolean, while x has been fixed as a quantity by the first equation.
    pool["b"].setValue(true);
    // The result cannot be stored: the binding stays, the value stays.
    EXPECT_EQ(errorOf([&] { x.setValueString("{b}", pool.resolver()); }),
              "Attempt to change parameter 'x' to type boolean when stored type is quantity");
    EXPECT_EQ(x.asQuantity(), Quantity(2, U::mm));
    // An input whose new value the equation rejects keeps its previous value.
    pool["c"].setValue(2.0);
    Parameter& y = pool["y"];
    // With c = 2 the condition holds and y takes 1 mm, which fixes its units. Lowering c to 0.5
    // selects 5 s, which cannot be converted to mm.
    y.setValueString("{c} > 1 ? {a} : 5s", pool.resolver());
    EXPECT_EQ(y.asQuantity(), Quantity(1, U::mm));
    EXPECT_EQ(errorOf([&] { pool["c"].setValue(0.5); }),
              "Cannot convert from s to mm for variable 'y'");
    EXPECT_EQ(pool["c"].asDouble(), 2.0);
    // The text does not form an equation, so it is treated as a string, and the stored quantity
    // type refuses it.
    EXPECT_EQ(errorOf([&] { x.setValueString("1 + 2 {", pool.resolver()); }),
              "Attempt to change parameter 'x' to type string when stored type is quantity")
        << "not an equation: a plain text";
}

TEST(ParameterEquation, ResultsAreConvertedAndClampedAsSetValues) {
    // x is bounded to [0, 50] in its units; each result arrives in the input's units.
    const struct {
        boost::optional<U> units;
        const char* input;
        Quantity value;
        Quantity expected;
    } rows[] = {
        {U::mm, "mm", Quantity(10, U::mm), Quantity(20, U::mm)},
        {U::mm, "mm", Quantity(30, U::mm), Quantity(50, U::mm)},
        {U::mm, "mm", Quantity(-1, U::mm), Quantity(0, U::mm)},
        {U::mm, "cm", Quantity(2, U::cm), Quantity(40, U::mm)},
        {U::mm, "cm", Quantity(3, U::cm), Quantity(50, U::mm)},
        {boost::none, "plain", Quantity(30), Quantity(50)},
    };
    for (const auto& row : rows) {
        Pool pool;
        pool["mm"].setValue(Quantity(1, U::mm));
        pool["cm"].setValue(Quantity(1, U::cm));
        pool["plain"].setValue(1.0);
        Parameter& x = pool["x"];
        const Info bounds = definition("x", row.units, 0.0, 50.0);
        // The bounds are in place before the equation, so its results meet them from the first
        // evaluation on.
        x.setInfo(&bounds);
        x.setValueString(std::string("{") + row.input + "} * 2", pool.resolver());
        // Connected after the first evaluation, so just the result of the row's input change is
        // counted.
        Recorder recorder(x);
        pool[row.input].setValue(row.value);
        const Quantity stored = x.asQuantity();
        EXPECT_EQ(stored.value, row.expected.value) << row.input << " " << row.value.value;
        EXPECT_EQ(stored.unit, row.units) << row.input << " " << row.value.value;
        ASSERT_EQ(recorder.announced.size(), 1u) << row.input << " " << row.value.value;
        EXPECT_EQ(std::get<Quantity>(recorder.announced[0]).value, row.expected.value)
            << "announced as stored";
        // A result clamped onto the stored value changes nothing.
        pool[row.input].setValue(Quantity(row.value.value * 2, row.value.unit));
        if (stored.value == 50.0 || stored.value == 0.0) {
            EXPECT_EQ(recorder.announced.size(), 1u) << row.input << " " << row.value.value;
        }
    }
}

TEST(ParameterEquation, CyclesFailWithoutRecursing) {
    Pool pool;
    Parameter& a = pool["a"];
    // Binding to itself succeeds because `a` is still empty and nothing is evaluated yet. The
    // cycle shows at the first value, which is refused and not stored.
    a.setValueString("{a} + 1", pool.resolver());
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(errorOf([&] { a.setValue(1.0); }), "Circular equation for parameter 'a'");
    EXPECT_TRUE(a.isEmpty());

    Parameter& b = pool["b"];
    Parameter& c = pool["c"];
    b.setValue(1.0);
    // `c` is empty, so this binds without evaluating and b keeps its 1.
    b.setValueString("{c} + 1", pool.resolver());
    // Now b has a value, so c is evaluated at once, and its result would run through b back into
    // c. The error stops this before anything is stored, but the binding of c remains, as the next
    // failure shows.
    EXPECT_EQ(errorOf([&] { c.setValueString("{b} + 1", pool.resolver()); }),
              "Circular equation for parameter 'c'");
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(errorOf([&] { b.setValue(5.0); }), "Circular equation for parameter 'c'");
    EXPECT_EQ(b.asDouble(), 1.0);

    // A binding whose first evaluation stores into itself.
    Parameter& d = pool["d"];
    d.setValue(1.0);
    EXPECT_EQ(errorOf([&] { d.setValueString("{d} * 2", pool.resolver()); }),
              "Circular equation for parameter 'd'");
    EXPECT_EQ(d.asDouble(), 1.0);
}

TEST(ParameterEquation, ListenersAndBindingsHearAChangeInConnectionOrder) {
    Pool pool;
    Parameter& a = pool["a"];
    Parameter& x = pool["x"];
    Parameter& y = pool["y"];
    a.setValue(1.0);
    x.setValueString("{a} * 2", pool.resolver());
    std::vector<std::string> heard;
    // The returned slot runs after hear() has finished, so it takes `who` by value and refers to
    // the test's own variables for the rest. Reading x and y inside the slot shows how far the
    // update has got at that moment.
    const auto hear = [&](const char* who) {
        return [&heard, &x, &y, who](const std::string&, const Parameter::Value&) {
            heard.push_back(std::string(who) + " x=" + x.toString() + " y=" + y.toString());
        };
    };
    boost::signals2::scoped_connection first = a.valueChanged.connect(hear("first"));
    y.setValueString("{a} + 1", pool.resolver());
    boost::signals2::scoped_connection second = a.valueChanged.connect(hear("second"));

    // The slots of `a` run in the order they were connected: x becomes 10, the first listener
    // hears it while y is still 1 + 1 = 2, y becomes 6, and the second listener sees both.
    a.setValue(5.0);
    EXPECT_EQ(heard, (std::vector<std::string>{"first x=10 y=2", "second x=10 y=6"}));
}

TEST(ParameterEquation, ChangesToTheListenersWhileAChangeIsToldApplyFromTheNextOne) {
    Pool pool;
    Parameter& a = pool["a"];
    Parameter& x = pool["x"];
    Parameter& y = pool["y"];
    Parameter& z = pool["z"];
    a.setValue(1.0);
    x.setValueString("{a} * 2", pool.resolver());
    y.setValueString("{a} * 3", pool.resolver());
    // While `a` tells its bindings, x's listener unbinds y, binds z to `a` and gives `a` its
    // first listener.
    int heardByA = 0;
    // Declared before `rebind`, whose slot assigns to it, so it outlives that connection.
    boost::signals2::scoped_connection listener;
    boost::signals2::scoped_connection rebind =
        x.valueChanged.connect([&](const std::string&, const Parameter::Value&) {
            y.setValueString("5", pool.resolver());
            z.setValueString("{a} + 100", pool.resolver());
            listener = a.valueChanged.connect(
                [&heardByA](const std::string&, const Parameter::Value&) { ++heardByA; });
        });
    // x becomes 4 and its listener runs while `a` still stores 1. That is why z starts at 1 + 100
    // = 101, and why y stays at 5 although its old equation would have given 6.
    a.setValue(2.0);
    EXPECT_EQ(x.asDouble(), 4.0);
    EXPECT_EQ(y.asDouble(), 5.0) << "an unbound equation is not told";
    EXPECT_EQ(z.asDouble(), 101.0) << "bound to the value still stored, not yet told";
    EXPECT_EQ(heardByA, 0);
    // Without this, the next change of x would run the listener again and repeat the rebinding.
    rebind.disconnect();
    // This change finds the new set of listeners: z becomes 3 + 100 = 103, the listener of `a` is
    // called for the first time and y stays unbound.
    a.setValue(3.0);
    EXPECT_EQ(y.asDouble(), 5.0);
    EXPECT_EQ(z.asDouble(), 103.0);
    EXPECT_EQ(heardByA, 1);
}

TEST(ParameterEquation, BindingsAndInputsMayGoInEitherOrder) {
    Pool pool;
    pool["a"].setValue(1.0);
    pool["x"].setValueString("{a} * 2", pool.resolver());
    pool["y"].setValueString("{a} * 3", pool.resolver());
    // A dependent that goes away must drop its connection to `a`; otherwise the next change would
    // reach a destroyed parameter. The other dependent is still updated, to 2 * 3 = 6.
    pool.parameters.erase("x");
    pool["a"].setValue(2.0);
    EXPECT_EQ(pool["y"].asDouble(), 6.0);
    // Now the input goes first. The parameter bound to it must still be able to give up that
    // binding when it gets a plain text.
    pool.parameters.erase("a");
    pool["y"].setValueString("7", pool.resolver());
    EXPECT_EQ(pool["y"].asDouble(), 7.0);
}

TEST(ParameterInfo, RangeChanges) {
    const Info mm = definition("x", U::mm, 0.0, 10.0, 1.0);
    Parameter p(mm);
    Recorder recorder(p);
    // Setting an identical definition is not a change and sends no signal.
    p.setInfo(&mm);
    EXPECT_EQ(recorder.rangeChanges, 0);
    Info wider = mm;
    wider.max = 20.0;
    p.setInfo(&wider);
    EXPECT_EQ(recorder.rangeChanges, 1);
    EXPECT_EQ(p.range().max, 20.0);
    // The id cannot be changed by a definition. The mismatch throws and leaves the parameter with
    // its old name.
    Info renamed = mm;
    renamed.id = "y";
    EXPECT_EQ(errorOf([&] { p.setInfo(&renamed); }),
              "Attempt to change parameter ID from 'x' to 'y'");
    EXPECT_EQ(p.id(), "x");
    // A null definition removes min, max and step but keeps the units, since they may already
    // apply to a value. Doing it again changes nothing and stays silent.
    p.setInfo(nullptr);
    EXPECT_EQ(recorder.rangeChanges, 2);
    EXPECT_EQ(p.range(), (parameter::Range{{}, {}, {}, U::mm}));
    p.setInfo(nullptr);
    EXPECT_EQ(recorder.rangeChanges, 2);

    Parameter fresh("x");
    Recorder freshRecorder(fresh);
    fresh.setInfo(nullptr);
    EXPECT_EQ(freshRecorder.rangeChanges, 0);
    const Info plain = definition("x", boost::none);
    // The units go from unknown to known as unitless. This counts as a range change although the
    // definition has no bounds.
    fresh.setInfo(&plain);
    EXPECT_EQ(freshRecorder.rangeChanges, 1);
    EXPECT_TRUE(fresh.hasUnits());
    // After the reset the units are unknown again, so the same definition is not redundant this
    // time. Both calls together add one range change.
    fresh.reset();
    fresh.setInfo(&plain);
    EXPECT_EQ(freshRecorder.rangeChanges, 2);
}

TEST(ParameterInfo, ResetClearsBoundsOnce) {
    Parameter p(definition("x", U::mm, 0.0, 10.0));
    p.setValue(Quantity(5, U::mm));
    Recorder recorder(p);
    // Clearing the bounds sends a range change, but the loss of the value is not announced. The
    // second reset finds nothing left to clear and sends no signal.
    p.reset();
    EXPECT_EQ(recorder.rangeChanges, 1);
    EXPECT_TRUE(recorder.announced.empty());
    EXPECT_TRUE(p.isEmpty());
    EXPECT_FALSE(p.hasUnits());
    p.reset();
    EXPECT_EQ(recorder.rangeChanges, 1);
}

TEST(ParameterInfo, DefinitionIsNotAppliedToTheStoredValue) {
    Parameter p(definition("x", U::mm));
    p.setValue(Quantity(50, U::mm));
    const Info narrow = definition("x", U::mm, 0.0, 10.0);
    // Narrowing the range neither clamps nor rejects the stored 50 mm, so a value may lie outside
    // its range until it is next set. The 60 mm set afterwards is clamped to 10.
    p.setInfo(&narrow);
    EXPECT_EQ(p.asDouble(), 50.0);
    p.setValue(Quantity(60, U::mm));
    EXPECT_EQ(p.asDouble(), 10.0);
}

} // namespace
} // namespace qov
