/*
 * Checks the QString readers behind values: one accepts a number with an optional unit, the other
 * sorts text into a bool, a quantity or a UTF-8 string. The first returns an empty optional for
 * what it refuses, while the second falls back to the string.
 */
#include "core/equationq/ValueQ.h"

#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using U = UnitType;

struct QuantityCase {
    const char16_t* text;
    boost::optional<Quantity> expected;
};

TEST(ParseQuantityQ, Table) {
    // Unit spellings match by case, with BPM known and Bpm not. 1e400 is past the largest double,
    // about 1.8e308, and is refused rather than read as infinity.
    const QuantityCase cases[] = {
        {u"2 cm", Quantity(2, U::cm)},
        {u"2cm", Quantity(2, U::cm)},
        {u" 12 ", Quantity(12)},
        {u"1e3", Quantity(1000)},
        {u"-4.5 mps", Quantity(-4.5, U::mPerS)},
        {u"3 \u00B5m", Quantity(3, U::um)},
        {u"\u00A02\u2028cm\u2029", Quantity(2, U::cm)},
        {u"5 BPM", Quantity(5, U::bpm)},
        {u"5 Bpm", boost::none},
        {u"cm", boost::none},
        {u"", boost::none},
        {u"inf", boost::none},
        {u"1e400", boost::none},
        {u"0x10", boost::none},
        // The unit starts after the last digit, so an alias ending in a digit cannot follow.
        {u"9.8mps2", boost::none},
        // A decimal digit outside ASCII ends the number, which the C locale does not read.
        {u"\u0663 cm", boost::none},
        {u"5 mm x", boost::none},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const auto q = parseQuantityQ(text);
        ASSERT_EQ(bool(q), bool(c.expected));
        if (q) {
            // The comparison is exact: the value read must be the same double as the literal in
            // the table.
            EXPECT_EQ(q->value, c.expected->value);
            EXPECT_EQ(q->unit, c.expected->unit);
        }
    }
    const auto pair = units::parseQuantityText(QStringLiteral("40 ms"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, 40);
    EXPECT_EQ(pair->second, U::ms);
    EXPECT_FALSE(units::parseQuantityText(QStringLiteral("ms")));
}

TEST(ParseValueQ, KindsOfText) {
    EXPECT_EQ(std::get<bool>(parseValueQ(u"true")), true);
    EXPECT_EQ(std::get<bool>(parseValueQ(u"false")), false);
    // The words match by case, so True falls through to text.
    EXPECT_EQ(std::get<std::string>(parseValueQ(u"True")), "True");
    EXPECT_EQ(std::get<Quantity>(parseValueQ(u"pi")).value, 3.141592653589793);
    EXPECT_EQ(std::get<Quantity>(parseValueQ(u"40ms")), Quantity(40, U::ms));
    EXPECT_EQ(std::get<std::string>(parseValueQ(u"d\u00E9bit")), "d\xC3\xA9"
                                                                 "bit");
    // Here too inf stays text instead of becoming an infinite quantity.
    EXPECT_EQ(std::get<std::string>(equationTextValue(u"inf")), "inf");
}

} // namespace
} // namespace qov
