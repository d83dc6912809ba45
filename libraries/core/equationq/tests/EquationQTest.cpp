/*
 * Checks equations built from QString text, from parsing to evaluation. Construction and
 * assignment parse the text and throw on a syntax error, while evaluation takes the input values
 * later, from a map or from a lookup called by name. Results are a variant that the tests unpack
 * as a quantity or as UTF-8 text. The UTF-8 Equation is the reference for syntax messages, but the
 * two forms differ in the white space they trim.
 */
#include "core/equationq/EquationQ.h"

#include "core/equation/Equation.h"
#include "core/equation/EquationException.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

using U = UnitType;
using Inputs = EquationQ::Inputs;

// std::get throws when the value holds another type, so a text result fails the calling test
// instead of comparing as some quantity.
Quantity quantity(const EquationQ::Value& value) {
    return std::get<Quantity>(value);
}

TEST(EquationQ, EvaluatesWithQStringInputs) {
    const EquationQ equation(QStringLiteral("{a} + {b}"));
    const Inputs inputs{{QStringLiteral("a"), Quantity(2, U::cm)},
                        {QStringLiteral("b"), Quantity(1, U::mm)}};
    EXPECT_EQ(quantity(equation.evaluate(inputs)), Quantity(2.1, U::cm));
    EXPECT_EQ(equation.inputs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(equation.hasInputs(inputs));
    EXPECT_FALSE(equation.canEvaluate(Inputs{}));
    EXPECT_TRUE(equation.canEvaluate([](const QString&) { return true; }));

    // The return type is spelled out because the two returns differ, a Quantity and a
    // std::monostate for a name without a value, and deduction would reject that.
    const auto lookup = [](const QString& name) -> EquationQ::Lookup {
        if (name == QLatin1String("a")) {
            return Quantity(1, U::s);
        }
        return std::monostate();
    };
    EXPECT_EQ(quantity(EquationQ(QStringLiteral("{a} * 2")).evaluate(lookup)), Quantity(2, U::s));
}

TEST(EquationQ, TrimsUnicodeWhiteSpace) {
    const QString text = QString::fromUtf16(u"\u00A0\u2028({a}\u00A0+\u3000 1cm)\u2029\u00A0");
    EXPECT_EQ(quantity(EquationQ(text).evaluate(Inputs{{QStringLiteral("a"), Quantity(1, U::cm)}})),
              Quantity(2, U::cm));
    // With no inputs the default after the question mark applies, and the no-break space before it
    // is dropped, leaving 2 cm.
    EXPECT_EQ(quantity(EquationQ(QString::fromUtf16(u"{a?\u00A02 cm}")).evaluate(Inputs{})),
              Quantity(2, U::cm));
    // The UTF-8 form trims C white space only: a no-break space is part of the literal.
    EXPECT_EQ(std::get<std::string>(Equation("\xC2\xA0"
                                             "abc")
                                        .evaluate(Equation::Inputs{})),
              "\xC2\xA0"
              "abc");
}

TEST(EquationQ, LiteralsReadThroughTheQStringReader) {
    EXPECT_EQ(quantity(EquationQ(QStringLiteral("2 cm")).evaluate(Inputs{})), Quantity(2, U::cm));
    EXPECT_EQ(quantity(EquationQ(QStringLiteral("2cm")).evaluate(Inputs{})), Quantity(2, U::cm));
    EXPECT_EQ(quantity(EquationQ(QStringLiteral("1e3")).evaluate(Inputs{})), Quantity(1000));
    EXPECT_EQ(quantity(EquationQ(QString::fromUtf16(u"\u03C0")).evaluate(Inputs{})).value,
              3.141592653589793);
    EXPECT_EQ(std::get<std::string>(EquationQ(QStringLiteral("9.8mps2")).evaluate(Inputs{})),
              "9.8mps2");
    // A code unit above 255 is never an operator.
    EXPECT_EQ(std::get<std::string>(EquationQ(QString::fromUtf16(u"1\uFF0B2")).evaluate(Inputs{})),
              "1\xEF\xBC\x8B"
              "2");
    // Text that does not read as a number stays a string, so this sum of two literals fails while
    // the constructor runs, before any call to evaluate.
    try {
        EquationQ equation(QStringLiteral("inf + 1"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            e.what(),
            "Attempt to retrieve parameter as quantity result  when stored type is string");
    }
}

TEST(EquationQ, NamesAndMessagesInUtf8) {
    const QString name = QString::fromUtf16(u"d\u00E9bit");
    const EquationQ equation(QString::fromUtf16(u"{d\u00E9bit} * 2"));
    EXPECT_EQ(quantity(equation.evaluate(Inputs{{name, Quantity(3)}})), Quantity(6));
    try {
        equation.evaluate(Inputs{});
        ADD_FAILURE();
    } catch (const units::EquationException& e) {
        // The literal is split because a hex escape takes in every hex digit after it, and the b
        // of bit is one.
        EXPECT_STREQ(e.what(), "Input 'd\xC3\xA9"
                               "bit' is missing");
    }
}

TEST(EquationQ, SyntaxErrorsMatchTheUtf8Form) {
    const char16_t* texts[] = {
        u"",          u"()",      u"((1)",    u"1)",         u"{a",        u"{a}cm",
        u"{a} & {b}", u"{a} | 1", u"{a} = 1", u"{a} ? 1",    u"x : y ? z", u"Cos(0)",
        u"cos (0)",   u"x !{a}",  u"{\u00E9", u"\u00E9 = 1", u"(a)b",
    };
    for (const char16_t* text : texts) {
        const QString qtext = QString::fromUtf16(text);
        SCOPED_TRACE(qtext.toStdString());
        std::string expected;
        try {
            Equation{qtext.toStdString()};
        } catch (const units::EquationException& e) {
            expected = e.what();
        }
        // An empty message would mean the UTF-8 form accepted the text, leaving nothing to compare
        // with.
        ASSERT_FALSE(expected.empty());
        try {
            // Braces matter here: EquationQ(qtext); would declare a new variable named qtext
            // instead of parsing the text.
            EquationQ{qtext};
            ADD_FAILURE();
        } catch (const units::EquationException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(EquationQ, AssignmentKeepsThePreviousTreeOnError) {
    EquationQ equation(QStringLiteral("{a}"));
    // A failed parse must leave the old tree in place: after this throw the input list is still a.
    EXPECT_THROW(equation = QStringLiteral("{a"), units::EquationException);
    EXPECT_EQ(equation.inputs(), std::vector<QString>{QStringLiteral("a")});
    equation = QStringView(u"{b} ? 1 : 2");
    EXPECT_EQ(equation.inputs(), std::vector<QString>{QStringLiteral("b")});
}

} // namespace
} // namespace qov
