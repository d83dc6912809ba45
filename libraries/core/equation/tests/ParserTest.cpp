/*
 * Exercises the equation language through its public class: a text is parsed when an Equation is
 * constructed or assigned, then evaluated against a map of named inputs. Tables of small texts fix
 * the error messages, the precedence and grouping of operators, and the reading of numbers, units
 * and words. Further tests cover references in braces with their defaults, the order in which
 * input names are listed, and what remains of an equation after a failed assignment. Syntax errors
 * are expected from construction, before any input is known.
 */
#include "core/equation/Equation.h"
#include "core/equation/EquationException.h"
#include "core/units/QuantityException.h"

#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov {
namespace {

using U = UnitType;
using Inputs = Equation::Inputs;

// Parses afresh on each call, so an exception may come from the constructor as well as from the
// evaluation. The Equation is a temporary that is gone when the caller reads the returned value.
Equation::Value evaluate(const char* text, const Inputs& inputs = {}) {
    return Equation(text).evaluate(inputs);
}

// Throws std::bad_variant_access when the result is a boolean or a text, which fails the calling
// test.
Quantity quantity(const Equation::Value& value) {
    return std::get<Quantity>(value);
}

struct SyntaxError {
    const char* text;
    const char* message;
};

TEST(EquationSyntax, EveryErrorWithItsMessage) {
    // Messages are compared in full, including trailing spaces. The quoted part is the piece in
    // which the fault was found, not always the whole input: "a ? b ? c : d : e" is reported with
    // just "b ? c". The cases "5 + -3" and "2 ^ -1" show that a sign directly after an arithmetic
    // operator leaves an operand empty; parentheses around the negative number are needed there.
    const SyntaxError cases[] = {
        {"", "Empty equation node encountered starting at: "},
        {"   ", "Empty equation node encountered starting at:    "},
        {"()", "Empty equation node encountered starting at: ()"},
        {"( ( ) )", "Empty equation node encountered starting at: ( ( ) )"},
        {"{a} *", "Empty equation node encountered starting at: "},
        {"{a} + ", "Empty equation node encountered starting at: "},
        {"+1", "Empty equation node encountered starting at: "},
        {"2 ^ -1", "Empty equation node encountered starting at: "},
        {"5 + -3", "Empty equation node encountered starting at: "},
        {"!", "Empty equation node encountered starting at: "},
        {"((1)", "Mismatched parentheses found in: ((1"},
        {"1)", "Mismatched parentheses found in: 1)"},
        {"  1) + 2", "Mismatched parentheses found in:   1)"},
        {"(1 + 2", "Mismatched parentheses found in: (1 + 2"},
        {"cos(0) x", "Mismatched parentheses found in: 0)"},
        {"{a", "Variable reference missing closing brace at: {a"},
        {"1 + {a", "Variable reference missing closing brace at: 1 + {a"},
        {"{a}cm", "Variable reference missing closing brace at: {a}cm"},
        {"{a} & {b}", "Boolean AND not written in the C++ style (&&): & {b}"},
        {"{a} | {b}", "Boolean OR not written in the C++ style (||): | {b}"},
        {"{a} = 1", "Boolean EQUAL not written in the C++ style (==): = 1"},
        {"{a} ? 1", "Incomplete ternary operator: {a} ? 1"},
        {"a ? b ? c : d : e", "Incomplete ternary operator: b ? c"},
        {"x : y ? z", "Incorrectly ordered ternary operator: x : y ? z"},
        {"cos (0)", "Unknown builtin function: cos "},
        {"Cos(0)", "Unknown builtin function: Cos"},
        {"(a)b", "Unknown builtin function: "},
        {"sqrt(4)", "Unknown builtin function: sqrt"},
        {"x !{a}", "Unexpected text before boolean NOT (!): x !{a}"},
        {"!x !{a}", "Unexpected text before boolean NOT (!): x !{a}"},
        // The leftmost fault is the one reported.
        {"{a} = 1 & 2", "Boolean EQUAL not written in the C++ style (==): = 1 & 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Equation equation(c.text);
            // Reached when the constructor accepts the text. An exception of another type passes
            // the handler below and fails the test too.
            ADD_FAILURE() << "parsed";
        } catch (const units::EquationException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(EquationSyntax, AcceptedForms) {
    // These texts are parsed but not evaluated, so the references need no inputs. A minus sign is
    // accepted straight after a comparison or a ternary mark, unlike after + or ^. Operator
    // characters and colons inside braces belong to the name.
    for (const char* text :
         {"{a} <= 1", "{a} >= 1", "{a} != 1", "{a} < -1", "{c} ? -1 : 1", "((({a})))", "cos(0)",
          "{a+b}", "{probe::capabilities::default line density}", "abs((1))", "!{a}", "!{a} == {b}",
          " \t{a}\n"}) {
        EXPECT_NO_THROW(Equation{text}) << text;
    }
}

struct NumberCase {
    const char* text;
    double value;
    boost::optional<UnitType> unit;
};

TEST(EquationSyntax, PrecedenceAndGrouping) {
    // Operators of equal rank group from the left, the power operator included: "8 - 2 - 1" is 5
    // where grouping from the right would give 7, and "2 ^ 3 ^ 2" is 8 ^ 2 = 64, not 2 ^ 9 = 512.
    // A leading minus applies after the power, so "-2 ^ 2" is -4. A second ternary belongs to the
    // else branch of the first.
    const NumberCase cases[] = {
        {"8 - 2 - 1", 5, boost::none},
        {"2 ^ 3 ^ 2", 64, boost::none},
        {"-2 ^ 2", -4, boost::none},
        {"(-2) ^ 2", 4, boost::none},
        {"2 + 3 * 4", 14, boost::none},
        {"(2 + 3) * 4", 20, boost::none},
        {"12 / 3 / 2", 2, boost::none},
        {"2 * 3 ^ 2", 18, boost::none},
        {"false ? 1 : true ? 2 : 3", 2, boost::none},
        {"false ? 1 : false ? 2 : 3", 3, boost::none},
        {"1 < 2 ? 4cm : 5cm", 4, U::cm},
        {"2 ^ (-1)", 0.5, boost::none},
        {"5 + (-3)", 2, boost::none},
        {"1e3", 1000, boost::none},
        {"pi", 3.141592653589793, boost::none},
        {"\xCF\x80", 3.141592653589793, boost::none},
        {"40ms", 40, U::ms},
        {"1540 mps", 1540, U::mPerS},
        {"9.8mps2", 9.8, U::mPerS2},
        {"0.59ngml", 0.59, U::ngPerMl},
        {"3kHz", 3, U::kHz},
        {"30%", 30, U::percent},
        {" 16cm ", 16, U::cm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Quantity q = quantity(evaluate(c.text));
        // Exact comparison works because the values stay in the unit as written: 40ms remains 40
        // and 30% remains 30, with no conversion to a base unit.
        EXPECT_EQ(q.value, c.value);
        EXPECT_EQ(q.unit, c.unit);
    }
    EXPECT_EQ(std::get<std::string>(evaluate("True")), "True");
    // A comma is no operator, and the space inside the text is kept.
    EXPECT_EQ(std::get<std::string>(evaluate("a, b")), "a, b");
    EXPECT_EQ(std::get<std::string>(evaluate("1 < 2 ? hamming : partial")), "hamming");
}

TEST(EquationSyntax, NotNestsAndBindsBelowComparisons) {
    const Inputs on{{"a", true}};
    const Inputs off{{"a", false}};
    EXPECT_EQ(std::get<bool>(evaluate("!!{a}", on)), true);
    EXPECT_EQ(std::get<bool>(evaluate("!!{a}", off)), false);
    EXPECT_EQ(std::get<bool>(evaluate("!!!{a}", on)), false);
    EXPECT_EQ(std::get<bool>(evaluate("!{a} && !{a}", off)), true);
    EXPECT_EQ(std::get<bool>(evaluate("!({a})", on)), false);
}

TEST(EquationReferences, NamesAndDefaults) {
    const Inputs none;
    EXPECT_EQ(quantity(evaluate("{gain?0dB}", none)), Quantity(0, U::dB));
    EXPECT_EQ(quantity(evaluate("{afi1? 0cm}", none)), Quantity(0, U::cm));
    // A default is not trimmed before it is matched with the boolean words, so the leading space
    // makes this a text. The quantity above tolerates the same space.
    EXPECT_EQ(std::get<std::string>(evaluate("{mode? true}", none)), " true");
    EXPECT_EQ(std::get<bool>(evaluate("{mode?true}", none)), true);
    EXPECT_EQ(std::get<std::string>(evaluate("{gain?}", none)), "");
    // The first question mark ends the name; later ones are part of the default.
    EXPECT_EQ(std::get<std::string>(evaluate("{a?b?c}", none)), "b?c");
    EXPECT_EQ(quantity(evaluate("{a?5cm}", none)), Quantity(5, U::cm));
    // A supplied input wins over the default and keeps its own unit.
    EXPECT_EQ(quantity(evaluate("{a?5cm}", {{"a", Quantity(2, U::mm)}})), Quantity(2, U::mm));
    EXPECT_EQ(quantity(evaluate("{a+b}", {{"a+b", Quantity(1)}})), Quantity(1));
    // Spaces inside the braces are part of the name, so the input must be stored under the same
    // spaces.
    EXPECT_EQ(quantity(evaluate("{ a }", {{" a ", Quantity(7)}})), Quantity(7));
    EXPECT_EQ(std::get<bool>(evaluate("{probe::geometry::type} == curved",
                                      {{"probe::geometry::type", std::string("curved")}})),
              true);
    EXPECT_EQ(Equation("{a?b?c}").inputs(), std::vector<std::string>{"a"});
}

TEST(EquationInputs, DepthFirstEachOnce) {
    EXPECT_EQ(Equation("{a} + {b} * {a} > {c?1}").inputs(),
              (std::vector<std::string>{"a", "b", "c"}));
    // The condition is visited first, then the two branches in written order; the second {c} adds
    // nothing.
    EXPECT_EQ(Equation("{c} ? {x} : {y} + {c}").inputs(),
              (std::vector<std::string>{"c", "x", "y"}));
    EXPECT_EQ(Equation("cos({t}) - {s?1} < {r}").inputs(),
              (std::vector<std::string>{"t", "s", "r"}));
    EXPECT_TRUE(Equation("1 + 2").inputs().empty());

    std::vector<std::string> collected{"b", "z"};
    // This overload appends to the caller's list and skips names already in it: b is present, so a
    // and c are added after z.
    Equation("{a} + {b} + {c}").inputs(collected);
    EXPECT_EQ(collected, (std::vector<std::string>{"b", "z", "a", "c"}));
}

TEST(EquationAssignment, KeepsThePreviousTreeOnAnyError) {
    Equation equation("{a} + 1");
    EXPECT_THROW(equation = "{a} +", units::EquationException);
    EXPECT_EQ(equation.inputs(), std::vector<std::string>{"a"});
    // A folding error does not leave a half-made tree behind either.
    EXPECT_THROW(equation = "{b} + 2cm * 3s", QuantityException);
    // The product 2cm * 3s contains no reference, so it is computed during the assignment. Its
    // unit error therefore appears there, although {b} has no value yet.
    EXPECT_EQ(equation.inputs(), std::vector<std::string>{"a"});

    equation = "{b} * 2";
    EXPECT_EQ(equation.inputs(), std::vector<std::string>{"b"});
    EXPECT_EQ(quantity(equation.evaluate(Inputs{{"b", Quantity(2, U::s)}})), Quantity(4, U::s));

    // The tree moves along with the object; the source is not used again.
    Equation moved(std::move(equation));
    EXPECT_EQ(moved.inputs(), std::vector<std::string>{"b"});
}

} // namespace
} // namespace qov
