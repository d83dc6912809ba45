/*
 * Runs tables of equations through construction and evaluation and compares each outcome with an
 * expected value or an expected error. A Case goes to check, which evaluates it once by name and
 * once by position and demands the same outcome from both. Values must match bit for bit, errors
 * in type, full message and the stage at which they are thrown. Further tests watch when a lookup
 * function is called, that constants are folded at construction, and what the presence queries
 * answer.
 */
#include "core/equation/Equation.h"
#include "core/equation/EquationException.h"
#include "core/units/QuantityException.h"

#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace qov {
namespace {

using U = UnitType;
using Inputs = Equation::Inputs;
using Value = Equation::Value;

// The outcome a case expects; each value other than no selects an exception type in hasType.
enum class Fails { no, equation, quantity, runtime };

/// One equation with its inputs and the expected value, or the expected error.
struct Case {
    const char* text;
    Inputs inputs;
    // Compared only when fails is no; the error helpers below fill it with a dummy flag.
    Value expected;
    Fails fails = Fails::no;
    std::string message = {};
    // True when the constructor has to throw, as it does for a bad constant part, which is folded
    // there. False means that construction succeeds and evaluation throws.
    bool atConstruction = false;
};

Case error(const char* text, Inputs inputs, Fails type, std::string message) {
    return {text, std::move(inputs), Value(false), type, std::move(message), false};
}
// Takes no inputs, since the failure must come before any are handed over.
Case constructionError(const char* text, Fails type, std::string message) {
    return {text, {}, Value(false), type, std::move(message), true};
}

// Names the kind as well, so that a text and a quantity that look alike can be told apart in a
// failure.
std::string describe(const Value& value) {
    switch (value.index()) {
    case 0:
        return "text '" + std::get<std::string>(value) + "'";
    case 1:
        return "quantity " + std::get<Quantity>(value).toString(17);
    default:
        return std::get<bool>(value) ? "true" : "false";
    }
}

/// Exact equality: same kind, bit-identical value, same unit.
bool identical(const Value& a, const Value& b) {
    // Must come first: the std::get calls below throw when the kinds differ.
    if (a.index() != b.index()) {
        return false;
    }
    if (a.index() == 1) {
        const auto& x = std::get<Quantity>(a);
        const auto& y = std::get<Quantity>(b);
        // memcmp allows no tolerance and, unlike ==, tells 0.0 from -0.0. This is why tables hold
        // values such as 5.999999999999999 for "3cm * 2cm".
        return x.unit == y.unit && std::memcmp(&x.value, &y.value, sizeof(double)) == 0;
    }
    return a == b;
}

bool hasType(const std::exception& e, Fails type) {
    switch (type) {
    case Fails::equation:
        return dynamic_cast<const units::EquationException*>(&e) != nullptr;
    case Fails::quantity:
        return dynamic_cast<const QuantityException*>(&e) != nullptr;
    case Fails::runtime:
        // An exact type match: dynamic_cast would also accept exceptions derived from
        // std::runtime_error, and a more specific error could then pass for a plain one.
        return typeid(e) == typeid(std::runtime_error);
    default:
        return false;
    }
}

/// The evaluation with the inputs handed over by position instead of by name.
Value evaluateByPosition(const Equation& equation, const Inputs& inputs) {
    // Holds one pointer for each name from equation.inputs(), in that order. An absent input stays
    // in as null, because leaving it out would shift the later ones. The pointers lead into
    // inputs, which must outlive the call.
    std::vector<const Value*> values;
    for (const std::string& name : equation.inputs()) {
        const auto it = inputs.find(name);
        values.push_back(it == inputs.end() ? nullptr : &it->second);
    }
    return equation.evaluateByPosition(values.data());
}

void check(const Case& c) {
    SCOPED_TRACE(c.text);
    // Both ways of handing over the inputs give the same value or the same error.
    for (const bool byPosition : {false, true}) {
        SCOPED_TRACE(byPosition ? "by position" : "by name");
        // Still false in the handler if the constructor threw, which is how the two stages are
        // told apart.
        bool constructed = false;
        try {
            const Equation equation(c.text);
            constructed = true;
            const Value result =
                byPosition ? evaluateByPosition(equation, c.inputs) : equation.evaluate(c.inputs);
            EXPECT_EQ(c.fails, Fails::no) << "gave " << describe(result);
            if (c.fails == Fails::no) {
                EXPECT_TRUE(identical(result, c.expected))
                    << "gave " << describe(result) << ", expected " << describe(c.expected);
            }
        } catch (const std::exception& e) {
            // ASSERT_NE returns from check, so an unexpected error skips the remaining comparisons
            // and, if it came by name, the run by position.
            ASSERT_NE(c.fails, Fails::no) << e.what();
            // message is a std::string, so this compares the characters and not two pointers.
            EXPECT_EQ(e.what(), c.message);
            EXPECT_TRUE(hasType(e, c.fails)) << typeid(e).name();
            EXPECT_EQ(!constructed, c.atConstruction);
        }
    }
}

// These constants end just before the name of the kind, which each case appends: "quantity",
// "string" or "boolean".
const std::string asFlagError = "Attempt to retrieve parameter 'equation' as type boolean when "
                                "type is ";
// The two spaces before "when" belong to the expected message.
const std::string asQuantityError =
    "Attempt to retrieve parameter as quantity  when stored type is ";
const std::string asResultError =
    "Attempt to retrieve parameter as quantity result  when stored type is ";

// References take the input if there is one, else their default, else they fail. A conditional
// works with one branch's input absent as long as the other is taken. The last case fixes the
// reach of a leading minus: with 1 and 3, "-{a} + {b}" is (-1) + 3 = 2 and not -(1 + 3) = -4.
TEST(EquationEvaluation, References) {
    const Case cases[] = {
        error("{a}", {}, Fails::equation, "Input 'a' is missing"),
        {"{a?5cm}", {}, Quantity(5, U::cm)},
        {"{a?5cm}", {{"a", Quantity(2, U::mm)}}, Quantity(2, U::mm)},
        {"{c} ? {x} : {y}", {{"c", true}, {"x", Quantity(1)}}, Quantity(1)},
        {"{c} ? {x} : {y}", {{"c", false}, {"y", std::string("ok")}}, std::string("ok")},
        error("{c} ? {x} : {y}", {{"c", Quantity(1)}}, Fails::runtime, asFlagError + "quantity"),
        // Both operands of && and || are always evaluated.
        error("false && {a}", {}, Fails::equation, "Input 'a' is missing"),
        error("{b} + {a}", {}, Fails::equation, "Input 'b' is missing"),
        {"-{a}", {{"a", Quantity(3, U::cm)}}, Quantity(-3, U::cm)},
        {"-{a} + {b}", {{"a", Quantity(1)}, {"b", Quantity(3)}}, Quantity(2)},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A sum takes the unit of its left operand: "2cm + 1mm" is 2.1 cm, but "1mm + 2cm" is 21 mm. A
// percentage may be scaled by a plain number, but not multiplied by a length. The inverse of a
// time is expected as 60 bpm for 1 s and as 2 Hz for 0.5 s, so the unit depends on the value.
// Dividing by zero gives infinity, not an error. The same mistake is a constructionError when all
// operands are constants and an error once a reference delays it.
TEST(EquationEvaluation, ArithmeticWithUnits) {
    const Case cases[] = {
        {"2cm + 1mm", {}, Quantity(2.1, U::cm)},
        {"1mm + 2cm", {}, Quantity(21, U::mm)},
        {"2cm - 1mm", {}, Quantity(1.9, U::cm)},
        constructionError("2cm + 1", Fails::quantity, "Cannot convert from unitless to cm"),
        constructionError("2cm + 1s", Fails::quantity, "Cannot convert from s to cm"),
        {"3cm * 2", {}, Quantity(6, U::cm)},
        {"2 * 3cm", {}, Quantity(6, U::cm)},
        {"3cm * 2cm", {}, Quantity(5.999999999999999, U::cm2)},
        {"6cm / 2cm", {}, Quantity(3)},
        {"6cm / 2", {}, Quantity(3, U::cm)},
        {"30% * 2", {}, Quantity(60, U::percent)},
        constructionError("2cm * 30%", Fails::quantity,
                          "Cannot perform multiplication with dimensionless unit: %"),
        constructionError("2cm * 3s", Fails::quantity,
                          "Cannot convert from 'm * s' to any known unit"),
        error("{a} * 3s", {{"a", Quantity(2, U::cm)}}, Fails::quantity,
              "Cannot convert from 'm * s' to any known unit"),
        {"1 / {t}", {{"t", Quantity(1, U::s)}}, Quantity(60, U::bpm)},
        {"1 / {t}", {{"t", Quantity(0.5, U::s)}}, Quantity(2, U::Hz)},
        {"{a} / {b}", {{"a", Quantity(3, U::cm)}, {"b", Quantity(6, U::mm)}}, Quantity(5)},
        // A ratio in one unit: both sides in SI units first, and still a compound result,
        // which orders before texts.
        {"{a} / {b}",
         {{"a", Quantity(3, U::mm)}, {"b", Quantity(7, U::mm)}},
         Quantity((3 * 0.001) / (7 * 0.001))},
        {"{a} / {b} < abc", {{"a", Quantity(1, U::kHz)}, {"b", Quantity(2, U::kHz)}}, true},
        error("{a} / {b}", {{"a", Quantity(30, U::percent)}, {"b", Quantity(60, U::percent)}},
              Fails::quantity, "Cannot perform multiplication with dimensionless unit: %"),
        {"1A * 1V", {}, Quantity(1, U::W)},
        {"{d} / {v}",
         {{"d", Quantity(3, U::cm)}, {"v", Quantity(1.5, U::cmPerS)}},
         Quantity(2, U::s)},
        // Compound operands add when their exponents agree.
        {"{a} * {b} + {c}",
         {{"a", Quantity(1, U::cm)}, {"b", Quantity(1, U::cm)}, {"c", Quantity(1, U::cm2)}},
         Quantity(2, U::cm2)},
        // "²" holds no operator, but "cm2" is not a unit: the literal is a text.
        constructionError("1 + 1cm2", Fails::runtime, asResultError + "string"),
        error("{a} * {b} + 1cm", {{"a", Quantity(1, U::cm)}, {"b", Quantity(1, U::cm)}},
              Fails::quantity, "Cannot convert from 'm^2' to 'm'"),
        {"1 / 0", {}, Quantity(INFINITY)},
        constructionError("true + 1", Fails::runtime, asResultError + "boolean"),
        constructionError("1 + abc", Fails::runtime, asResultError + "string"),
        constructionError("-abc", Fails::runtime, asResultError + "string"),
        constructionError("1e-3", Fails::runtime, asResultError + "string"),
        constructionError("2cm * true", Fails::runtime, asResultError + "boolean"),
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Exponents must be integers without a unit: 6 and -2 are accepted, 7 and -10 are too large. A
// tiny deviation is forgiven, so 2.000000001 counts as 2, while 1 / 3 is refused. 1e10 is reported
// as no integer instead of too large. Any base to the power 0 in these cases gives a plain 1, also
// 5 cm. A cube of 10 cm is one litre but for the last bit, hence 1.0000000000000002.
TEST(EquationEvaluation, PowerLimits) {
    const Case cases[] = {
        {"2 ^ 3", {}, Quantity(8)},
        {"2 ^ 0", {}, Quantity(1)},
        {"{a} ^ 0", {{"a", Quantity(5, U::cm)}}, Quantity(1)},
        {"2 ^ 6", {}, Quantity(64)},
        {"2 ^ (-2)", {}, Quantity(0.25)},
        {"2 ^ 2.000000001", {}, Quantity(4)},
        {"2cm ^ 2", {}, Quantity(4, U::cm2)},
        {"{a} ^ 3", {{"a", Quantity(10, U::cm)}}, Quantity(1.0000000000000002, U::L)},
        constructionError("2 ^ 7", Fails::equation, "Exponent is too large: 7"),
        constructionError("2 ^ (-10)", Fails::equation, "Exponent is too large: -10"),
        constructionError("2 ^ 2.5", Fails::equation, "Exponent is not an integer: 2.5"),
        constructionError("2 ^ (1 / 3)", Fails::equation, "Exponent is not an integer: 0.333333"),
        constructionError("2 ^ 1e10", Fails::equation, "Exponent is not an integer: 1e+10"),
        constructionError("2 ^ nan", Fails::equation, "Exponent is not an integer: nan"),
        constructionError("2 ^ 1cm", Fails::equation, "Exponent has units: cm"),
        constructionError("2 ^ abc", Fails::runtime, asQuantityError + "string"),
        constructionError("abc ^ 2", Fails::runtime, asResultError + "string"),
        constructionError("30% ^ 2", Fails::quantity,
                          "Cannot perform multiplication with dimensionless unit: %"),
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Arguments must carry no unit, and "0cm" is refused although its value is zero. A ratio of two
// lengths is accepted, because the units cancel: 2 cm / 4 cm hands 0.5 to cos. Halves round away
// from zero, so 2.5 gives 3 and -2.5 gives -3.
TEST(EquationEvaluation, Builtins) {
    const Case cases[] = {
        {"cos(0)", {}, Quantity(1)},
        {"sin(0)", {}, Quantity(0)},
        {"exp(0)", {}, Quantity(1)},
        {"ln(1)", {}, Quantity(0)},
        {"round(2.5)", {}, Quantity(3)},
        {"round(-2.5)", {}, Quantity(-3)},
        {"abs(-3)", {}, Quantity(3)},
        {"cos({a} / {b})",
         {{"a", Quantity(2, U::cm)}, {"b", Quantity(4, U::cm)}},
         Quantity(std::cos(0.5))},
        constructionError("cos(0cm)", Fails::equation,
                          "Built-in function applied to value with units: cm"),
        constructionError("sin(90\xC2\xB0)", Fails::equation,
                          "Built-in function applied to value with units: \xC2\xB0"),
        constructionError("cos(abc)", Fails::runtime, asQuantityError + "string"),
        constructionError("abs(true)", Fails::runtime, asQuantityError + "boolean"),
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// For plain quantities whose units do not convert, == answers false while < throws: 2 cm == 2 s is
// false, 2 cm < 2 s is an error. With a compound operand, == throws as well when the dimensions
// differ. Texts compare character by character, so "b" is greater than "abc" and "ab" is less than
// "abc". In "{a} < 2cm * 3cm" the right side is folded to about 6 cm2 beforehand, and 5 cm2 is
// less.
TEST(EquationEvaluation, Comparisons) {
    const Inputs curved{{"mode", std::string("curved")}};
    const Case cases[] = {
        {"{a} == 2cm", {{"a", Quantity(20, U::mm)}}, true},
        {"{a} != 2cm", {{"a", Quantity(20, U::mm)}}, false},
        {"{a} == 2", {{"a", Quantity(2, U::cm)}}, false},
        {"{a} == 2s", {{"a", Quantity(2, U::cm)}}, false},
        {"{a} <= 2cm", {{"a", Quantity(20, U::mm)}}, true},
        {"{a} > 1cm", {{"a", Quantity(20, U::mm)}}, true},
        error("{a} < 2", {{"a", Quantity(2, U::cm)}}, Fails::quantity,
              "Cannot convert from unitless to cm"),
        error("{a} < 2s", {{"a", Quantity(2, U::cm)}}, Fails::quantity,
              "Cannot convert from s to cm"),
        {"{mode} == curved", curved, true},
        {"{mode} != curved", curved, false},
        {"{mode} == curved", {{"mode", Quantity(1)}}, false},
        {"{mode} != curved", {{"mode", Quantity(1)}}, true},
        {"abc < abd", {}, true},
        {"ab < abc", {}, true},
        {"b > abc", {}, true},
        {"false < true", {}, true},
        {"true >= true", {}, true},
        // Different kinds order compound, text, quantity, flag.
        {"abc < 1", {}, true},
        {"1 < true", {}, true},
        {"{a} * {b} < abc", {{"a", Quantity(1, U::cm)}, {"b", Quantity(1, U::cm)}}, true},
        // A compound result against a plain quantity compares as compound units.
        {"{x} ^ 2 > 4", {{"x", Quantity(3)}}, true},
        {"{x} ^ 2 > 4", {{"x", Quantity(1)}}, false},
        {"{x} ^ 2 == 4", {{"x", Quantity(2)}}, true},
        {"4 < {x} ^ 2", {{"x", Quantity(3)}}, true},
        {"{a} * {b} > {c}",
         {{"a", Quantity(2, U::cm)}, {"b", Quantity(3, U::cm)}, {"c", Quantity(5, U::cm2)}},
         true},
        {"{a} / {b} < 0.5", {{"a", Quantity(1, U::cm)}, {"b", Quantity(4, U::cm)}}, true},
        {"{a} / {b} < 0.5", {{"a", Quantity(3, U::cm)}, {"b", Quantity(4, U::cm)}}, false},
        error("{a} * {b} > 2", {{"a", Quantity(1, U::cm)}, {"b", Quantity(1, U::cm)}},
              Fails::quantity, "Cannot convert from 'm^2' to ''"),
        error("{a} * {b} == {a}", {{"a", Quantity(1, U::cm)}, {"b", Quantity(1, U::cm)}},
              Fails::quantity, "Cannot convert from 'm^2' to 'm'"),
        // A folded product is a plain quantity again.
        {"{a} < 2cm * 3cm", {{"a", Quantity(5, U::cm2)}}, true},
        {"{a} && {b}", {{"a", true}, {"b", false}}, false},
        {"{a} || {b}", {{"a", true}, {"b", false}}, true},
        error("{flag} && 1", {{"flag", true}}, Fails::runtime, asFlagError + "quantity"),
        error("1 || {flag}", {{"flag", true}}, Fails::runtime, asFlagError + "quantity"),
        error("!{a}", {{"a", std::string("x")}}, Fails::runtime, asFlagError + "string"),
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Answers are not kept between occurrences: x is asked for twice, once for each operand, and 2 cm
// + 2 cm gives 4 cm. y is not asked for at all, as c is true.
TEST(EquationEvaluation, LookupFunctionIsAskedOncePerReferenceMet) {
    const Equation equation("{c} ? {x} + {x} : {y}");
    std::vector<std::string> asked;
    const Value result = equation.evaluate([&asked](const std::string& name) -> Equation::Lookup {
        asked.push_back(name);
        if (name == "c") {
            return true;
        }
        if (name == "x") {
            return Quantity(2, U::cm);
        }
        // Reports y as absent, which would make the evaluation throw if the branch not taken were
        // computed.
        return std::monostate();
    });
    EXPECT_EQ(std::get<Quantity>(result), Quantity(4, U::cm));
    EXPECT_EQ(asked, (std::vector<std::string>{"c", "x", "x"}));

    // Texts handed over by a lookup survive to the result.
    const Equation text("{t} == {u} ? {t} : none");
    // Forty characters exceed the usual inline buffer of std::string, so the text lives on the
    // heap and a result that merely viewed the Lookup's text would be left without it. Both names
    // get the same text, so the comparison holds and {t} is returned.
    const Value copied =
        text.evaluate([](const std::string&) -> Equation::Lookup { return std::string(40, 'x'); });
    EXPECT_EQ(std::get<std::string>(copied), std::string(40, 'x'));
}

// Folding shows in two ways: a constant equation evaluates without any lookup, and a bad constant
// part throws from the constructor, before there are inputs.
TEST(EquationFolding, ConstantPartsAreEvaluatedOnceAtConstruction) {
    int calls = 0;
    const auto counting = [&calls](const std::string&) -> Equation::Lookup {
        ++calls;
        return Quantity(1);
    };
    EXPECT_EQ(std::get<Quantity>(Equation("(1 + 2) * 3").evaluate(counting)), Quantity(9));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::get<Quantity>(Equation("(1 + 2) * 3").evaluate(Inputs{})), Quantity(9));

    // A constant branch is folded even when it is never taken.
    EXPECT_THROW(Equation("{c} ? 1 : 2cm * 3s"), QuantityException);
    // 9 is beyond the largest exponent allowed, and c has no value yet when this throws.
    EXPECT_THROW(Equation("{c} ? 2 ^ 9 : 1"), units::EquationException);
}

// The names that are given, and the answers expected from the two queries.
struct PresenceCase {
    const char* text;
    std::vector<std::string> present;
    bool hasInputs;
    bool canEvaluate;
};

// The two answers differ only where everything has a default and nothing is given: "{a?1} + {b?2}"
// can be evaluated but has no inputs. With only c and x given, "{c} ? {x} : {y}" fails both
// queries, because y counts as absent whatever c would choose.
TEST(EquationPresence, HasInputsAndCanEvaluate) {
    const PresenceCase cases[] = {
        {"1 + 2", {}, true, true},
        {"{a?1} + {b?2}", {}, false, true},
        {"{a?1} + {b?2}", {"b"}, true, true},
        {"{a} + {b?2}", {"a"}, true, true},
        {"{a} + {b?2}", {"b"}, false, false},
        {"{c} ? {x} : {y}", {"c", "x"}, false, false},
        {"{c} ? {x} : {y}", {"c", "x", "y"}, true, true},
        // Kinds and units are not looked at.
        {"{a} + 1cm", {"a"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Equation equation(c.text);
        Inputs inputs;
        for (const auto& name : c.present) {
            // Each input gets the same text, since only presence matters here; evaluating these
            // equations with it is not intended.
            inputs.emplace(name, std::string("x"));
        }
        // The queries take either the map or a predicate on names, and both forms must give the
        // same answers.
        const auto isPresent = [&inputs](const std::string& name) {
            return inputs.count(name) != 0;
        };
        EXPECT_EQ(equation.hasInputs(inputs), c.hasInputs);
        EXPECT_EQ(equation.canEvaluate(inputs), c.canEvaluate);
        EXPECT_EQ(equation.hasInputs(isPresent), c.hasInputs);
        EXPECT_EQ(equation.canEvaluate(isPresent), c.canEvaluate);
    }
}

} // namespace
} // namespace qov
